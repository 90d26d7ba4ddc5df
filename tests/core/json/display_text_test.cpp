// Removal of bidirectional formatting characters from display texts.
#include "json/display_text.h"

#include <gtest/gtest.h>

namespace varnel::json {
namespace {

TEST(SafeDisplayText, DropsExactlyTheElevenControls) {
  const std::string controls =
      "\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069";
  EXPECT_EQ(safe_display_text("a" + controls + "b"), "ab");
  // Neighbours of the removed ranges, other format characters and spaces stay.
  const std::string kept = " \u200D\u200B\u2029\u202F\u2065\u206A\u061B\t\u00e4 ";
  EXPECT_EQ(safe_display_text(kept), kept);
  EXPECT_EQ(safe_display_text(""), "");
}

TEST(DeDisplayOpt, NullStringAndOtherKinds) {
  EXPECT_EQ(*de_display_opt(Value::parse(R"("\u202Eabc")")), std::optional<std::string>("abc"));
  EXPECT_EQ(*de_display_opt(Value::parse(R"("\u200F")")), std::optional<std::string>(""));
  EXPECT_EQ(*de_display_opt(Value::parse(R"("")")), std::optional<std::string>(""));
  EXPECT_EQ(*de_display_opt(Value::parse("null")), std::nullopt);
  auto number = de_display_opt(Value::parse("5"));
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error(), "invalid type: integer `5`, expected a string");
}

}  // namespace
}  // namespace varnel::json

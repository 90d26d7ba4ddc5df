// Theme records: optional everything, the two spellings of primary-dark, nested faults.
#include "models/theme.h"

#include <gtest/gtest.h>

#include "read_helpers.h"

namespace varnel::models {
namespace {

using testing::read_fault;
using testing::read_ok;

TEST(Theme, EverythingIsOptional) {
  EXPECT_EQ(read_ok<ThemeConfig>("{}"), ThemeConfig{});
  // An explicit null counts as absent, so this reads the same as an empty object.
  EXPECT_EQ(read_ok<ThemeConfig>(R"({"brand": null, "colors": null})"), ThemeConfig{});
  // An array fills the fields by position. An empty one leaves them unset and is no fault.
  EXPECT_EQ(read_ok<ThemeConfig>("[]"), ThemeConfig{});
}

TEST(Theme, PrimaryDarkHasTwoKeys) {
  auto palette = [](const char* json) { return read_ok<ThemePalette>(json); };
  EXPECT_EQ(palette(R"({"primary_dark": "#111111"})").primary_dark, "#111111");
  EXPECT_EQ(palette(R"({"primary-dark": "#222222"})").primary_dark, "#222222");
  // Keys are matched by case: "Primary" is an unknown key and is skipped.
  EXPECT_EQ(palette(R"({"Primary": "#333333"})").primary, std::nullopt);
  // Both spellings fill one field, so the second one counts as a duplicate even though the key
  // texts differ.
  EXPECT_EQ(read_fault<ThemeConfig>(
                R"({"colors": {"dark": {"primary_dark": "a", "primary-dark": "b"}}})"),
            "duplicate field `primary-dark`");
}

TEST(Theme, ArrayFormsAndTextsAsSent) {
  auto theme = read_ok<ThemeConfig>(R"({"colors": [{"primary": " #ABCDEF "}, ["", "x", "red"]]})");
  ASSERT_TRUE(theme.colors && theme.colors->light && theme.colors->dark);
  EXPECT_EQ(theme.colors->light->primary, " #ABCDEF ");
  // Texts are neither trimmed nor checked to be colours, so an empty text stays a value and does
  // not become nullopt.
  EXPECT_EQ(*theme.colors->dark, (ThemePalette{"", "x", "red"}));
  auto one = read_ok<ThemeConfig>(R"({"colors": [{"accent": "a"}]})");
  EXPECT_EQ(one.colors->dark, std::nullopt);
  // The value of an unknown key is not checked: the 5 under "sepia" passes, while the same 5 under
  // "light" is a fault in the test below.
  auto extra = read_ok<ThemeConfig>(R"({"colors": {"light": {}, "sepia": {"primary": 5}}})");
  EXPECT_EQ(extra.colors->light, ThemePalette{});
}

TEST(Theme, Faults) {
  EXPECT_EQ(read_fault<ThemeConfig>(R"({"colors": {"light": {"primary": 5}}})"),
            "invalid type: integer `5`, expected a string");
  EXPECT_EQ(read_fault<ThemeConfig>(R"({"brand": "x"})"),
            "invalid type: string \"x\", expected struct ThemeBrand");
  // A short array is accepted, a third element is not.
  EXPECT_EQ(read_fault<ThemeConfig>(R"({"colors": [{}, {}, {}]})"),
            "invalid length 3, expected fewer elements in array");
}

}  // namespace
}  // namespace varnel::models

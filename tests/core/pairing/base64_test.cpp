/*
 * Runs fixed byte strings through the standard and the URL-safe Base64 codecs in both directions,
 * then checks that each decoder refuses the other alphabet, whitespace and misplaced padding.
 */
#include "pairing/base64.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel::pairing;

std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Base64, KnownVectorsInBothForms) {
  const struct {
    std::string_view data;
    const char* standard;
    const char* url_safe;
  } cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.standard);
    EXPECT_EQ(base64_encode(bytes(c.data)), c.standard);
    EXPECT_EQ(base64url_encode(bytes(c.data)), c.url_safe);
    EXPECT_EQ(base64_decode(c.standard), bytes(c.data));
    EXPECT_EQ(base64url_decode(c.url_safe), bytes(c.data));
    // The suffix need not fit the length: "Zm9v==" must still decode to "foo", and a bare "==" to
    // no bytes.
    EXPECT_EQ(base64url_decode(std::string(c.url_safe) + "=="), bytes(c.data));
  }
}

TEST(Base64, RefusesTheOtherAlphabetAndBadShapes) {
  for (const char* text : {"Zg", "Zg=", "Z===", "Zm=8", "-_-_", " Zm9v", "Zm9v\n", "Zm9*"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(base64_decode(text));
  }
  // A single leftover character carries 6 bits, too few for a byte, so "Z" and "Zm9vY" fail. The
  // explicit length 4 keeps the NUL inside the last text.
  const std::string url_safe_cases[] = {"+/+/",  "ab+c", "ab/c", "Z",
                                        "Zm9vY", "Zm=9", " Zm9", std::string("Zm\09", 4)};
  for (const auto& text : url_safe_cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(base64url_decode(text));
  }
}

}  // namespace

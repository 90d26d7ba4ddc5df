#include "net/text_codec.h"

#include <gtest/gtest.h>

#include "net/retry_pacing.h"

namespace varnel::net {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedPart) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80", "gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"},
      {"a\x80"
       "b",
       "a" + r + "b"},
      {"\xC0\xAF", r + r},  // overlong lead bytes are never valid
      {"\xE2\x82", r},      // truncated sequence: one replacement
      {"\xE2\x82x", r + "x"},
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF0\x9F\x98", r},
      {std::string("\0z", 2), std::string("\0z", 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.bytes), c.text);
}

TEST(FormEncode, UsesTheWhatwgFormSerialisation) {
  EXPECT_EQ(form_encode("a b+c&d=e/f"), "a+b%2Bc%26d%3De%2Ff");
  EXPECT_EQ(form_encode("*-._~!"), "*-._%7E%21");
  EXPECT_EQ(form_encode("-1"), "-1");
  EXPECT_EQ(form_encode("\xC3\xA4"), "%C3%A4");
  EXPECT_EQ(form_encode(""), "");
}

TEST(RetryWait, DoublesFromHalfASecondPlusJitter) {
  using std::chrono::milliseconds;
  EXPECT_EQ(retry_wait(0, 0), milliseconds(500));
  EXPECT_EQ(retry_wait(0, 249), milliseconds(749));
  EXPECT_EQ(retry_wait(1, 250), milliseconds(1000));
  EXPECT_EQ(retry_wait(2, 0xFFFFFFFFu), milliseconds(2000 + 0xFFFFFFFFu % 250));
  EXPECT_EQ(retry_wait(9, 0), milliseconds(16000));
}

}  // namespace
}  // namespace varnel::net

/*
 * Checks attempt ids from both ends: generated ones must differ, be 32 lower-case hex characters
 * and pass the parser that judges outside text, while a table of outside strings pins where that
 * parser draws its line.
 */
#include "varnel/login/attempt_id.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using varnel::login::AttemptId;

TEST(AttemptId, GeneratedIdsAreFreshLowerCaseHex) {
  const AttemptId first = AttemptId::generate();
  const AttemptId second = AttemptId::generate();
  EXPECT_NE(first, second);
  for (const auto& id : {first, second}) {
    ASSERT_EQ(id.text().size(), 32u);
    EXPECT_EQ(id.text().find_first_not_of("0123456789abcdef"), std::string::npos) << id.text();
    EXPECT_TRUE(AttemptId::from_string(id.text()));
  }
  std::ostringstream out;
  out << first;
  EXPECT_EQ(out.str(), first.text());
}

TEST(AttemptId, ValidationOfOutsideText) {
  // The refused strings after the empty one are 17 bytes long, so only a character can fail them.
  // The NUL case passes 17 explicitly, or the string would end after eight characters.
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {std::string(16, 'a'), true},
      {std::string(128, 'Z'), true},
      {std::string(15, 'a'), false},
      {std::string(129, 'a'), false},
      {"", false},
      {"Abc-DEF_0123456789", true},
      {"abcdefgh.ijklmnop", false},
      {"abcdefgh ijklmnop", false},
      {" abcdefghijklmnop", false},
      {"abcdefghijklmnop\n", false},
      {"abcdefghijklmnöp", false},
      {std::string("abcdefgh\0ijklmnop", 17), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto id = AttemptId::from_string(c.text);
    ASSERT_EQ(id.has_value(), c.valid);
    if (id) {
      EXPECT_EQ(id->text(), c.text);
    }
  }
}

}  // namespace

// The JSON text reader: value model and syntax faults with their positions.
#include <gtest/gtest.h>

#include <string>

#include "json/value.h"

namespace varnel::json {
namespace {

// The values sit on the edges of the integer forms: 18446744073709551615 is the largest unsigned
// 64-bit number and one more turns into a float, as does -9223372036854775809, one below the
// signed minimum.
TEST(Parse, KeepsTheThreeNumberFormsApart) {
  auto value =
      parse(R"([18446744073709551615, -5, 1.0, 18446744073709551616, -9223372036854775809])");
  ASSERT_TRUE(value) << value.error();
  EXPECT_TRUE((*value)[0].is_number_unsigned());
  EXPECT_EQ((*value)[0].get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_TRUE((*value)[1].is_number_integer());
  EXPECT_TRUE((*value)[2].is_number_float());
  EXPECT_TRUE((*value)[3].is_number_float());  // too big for either integer form
  EXPECT_TRUE((*value)[4].is_number_float());
}

TEST(Parse, NegativeZeroIsAFloat) {
  auto value = parse("-0");
  ASSERT_TRUE(value);
  ASSERT_TRUE(value->is_number_float());
  EXPECT_TRUE(std::signbit(value->get<double>()));
}

// The first "a" holds an object and the second a number, so the result 2 shows that the later
// value replaces the earlier one instead of being merged with it.
TEST(Parse, LastDuplicateKeyWinsAndKeysAreOrderedByBytes) {
  auto value = parse(R"({"b": 1, "a": {"x": 1}, "B": 3, "a": 2})");
  ASSERT_TRUE(value);
  EXPECT_EQ((*value)["a"], 2);
  std::string keys;
  // Joining the keys checks order and uniqueness at once: "B" (0x42) sorts before "a" (0x61), and
  // the repeated "a" appears a single time, giving "Bab".
  for (const auto& [key, member] : value->items()) keys += key;
  EXPECT_EQ(keys, "Bab");
}

TEST(Parse, SyntaxFaultsNameTheNearestCategoryAndPosition) {
  struct Case {
    std::string text;
    std::string fault;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"[1,\n  2,\n  x]", "expected value at line 3 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"[nulx]", "expected ident at line 1 column 5"},
      {"[tr", "EOF while parsing a value at line 1 column 3"},
      {"[true x]", "expected `,` or `]` at line 1 column 7"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 10"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12x")", "invalid escape at line 1 column 6"},
      {R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\uD800x")", "unexpected end of hex escape at line 1 column 8"},
      {"\"a\x01\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
  };
  for (const auto& c : cases) {
    auto value = parse(c.text);
    ASSERT_FALSE(value) << c.text;
    EXPECT_EQ(value.error(), c.fault) << c.text;
  }
}

TEST(Parse, DeepNestingIsAFaultNotACrash) {
  // Arrays and objects are both tried, as each kind of nesting has to count towards the limit.
  // Just the start of the fault is compared because an object level takes five characters and an
  // array level one, so the columns differ.
  for (std::string open : {"[", "{\"a\":"}) {
    std::string text;
    for (int i = 0; i < 10000; ++i) text += open;
    auto value = parse(text);
    ASSERT_FALSE(value);
    EXPECT_TRUE(value.error().starts_with("recursion limit exceeded at line 1 column "))
        << value.error();
  }
  // Exactly kMaxDepth levels must read and one more must fail. With one bracket per column the
  // fault falls on the first bracket over the limit, so column 129 ties this text to a kMaxDepth
  // of 128; changing the limit means changing the expected text too.
  std::string deep_but_allowed = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  EXPECT_TRUE(parse(deep_but_allowed));
  std::string too_deep = std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']');
  auto value = parse(too_deep);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error(), "recursion limit exceeded at line 1 column 129");
}

// The 500 brackets exceed the limit but are string content inside a single real array, so a depth
// count that ignored quotes would refuse this text.
TEST(Parse, BracketsInsideStringsDoNotCountTowardsNesting) {
  std::string text = "[\"" + std::string(500, '[') + "\"]";
  EXPECT_TRUE(parse(text));
}

}  // namespace
}  // namespace varnel::json

// Tolerant decoders: numbers, flags, floats and text lists from any JSON value.
#include "json/decoders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace varnel::json {
namespace {

// Dereferences the parse result unchecked, so the text passed here must be valid JSON. Rows for
// unreadable values are still well-formed texts or literals.
Value json(const char* text) {
  return *parse(text);
}

// Texts and numbers follow different rules. A text is trimmed, Unicode blanks included, and must
// then be a whole integer in range, so "12.5" and "9223372036854775808" give nothing. A number is
// cut towards zero and clamped instead: -12.9 becomes -12 and 1e300 becomes INT64_MAX.
TEST(FlexI64, ReadsNumbersAndTexts) {
  struct Case {
    const char* json;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {R"(" 42 ")", 42},
      {R"("+7")", 7},
      {R"("-0")", 0},
      {R"("007")", 7},
      {"\"\\u00a0\\u3000 5\\u2029\"", 5},
      {R"("12.5")", std::nullopt},
      {R"("1e3")", std::nullopt},
      {R"("")", std::nullopt},
      {R"("-")", std::nullopt},
      {R"("1 2")", std::nullopt},
      {R"("9223372036854775807")", INT64_MAX},
      {R"("9223372036854775808")", std::nullopt},
      {R"("-9223372036854775808")", INT64_MIN},
      {R"("-9223372036854775809")", std::nullopt},
      {"12.9", 12},
      {"-12.9", -12},
      {"1e300", INT64_MAX},
      {"-1e300", INT64_MIN},
      {"18446744073709551615", INT64_MAX},
      {"-5", -5},
      {"-0", 0},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(flex_i64(json(c.json)), c.expected) << c.json;
  // JSON has no literal for NaN, so the value is built directly. It reads as 0, not as an absent
  // number.
  EXPECT_EQ(flex_i64(Value(std::numeric_limits<double>::quiet_NaN())), 0);
  // One unreadable text through both wrappers: the plain one falls back to 0, the optional one
  // keeps the difference between unreadable and zero.
  EXPECT_EQ(de_flexible_i64(json(R"("12.5")")), 0);
  EXPECT_EQ(de_flexible_i64_opt(json(R"("12.5")")), std::nullopt);
}

// Texts are not trimmed here, unlike in flex_i64: "true " is a non-empty text that matches
// nothing, hence false, while an empty text gives no flag. Among numbers, a non-zero integer such
// as -1 is true, but the float 1.0 and an integer above INT64_MAX are false.
TEST(FlexBool, ReadsFlagsFromNumbersAndTexts) {
  struct Case {
    const char* json;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {"true", true},
      {"false", false},
      {R"("TRUE")", true},
      {R"("True")", true},
      {R"("true ")", false},
      {R"(" 1")", false},
      {R"("1")", true},
      {R"("0")", false},
      {R"("yes")", false},
      {R"("")", std::nullopt},
      {"2", true},
      {"-1", true},
      {"0", false},
      {"1.0", false},
      {"9223372036854775808", false},
      {"-0", false},
      {"null", std::nullopt},
      {"[]", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(flex_bool(json(c.json)), c.expected) << c.json;
  EXPECT_FALSE(de_flexible_bool(json(R"("")")));
  EXPECT_EQ(de_flexible_bool_opt(json(R"("")")), std::nullopt);
}

TEST(FlexF64, ReadsNumbersAndDecimalTexts) {
  struct Case {
    const char* json;
    std::optional<double> expected;
  };
  // Forms that strtod would take, such as "0x10" and "nan(1)", are refused, and a text too small
  // for a double gives 0.0 rather than nothing. The x delimiter is needed because the text itself
  // contains the sequence that would end a plain raw string.
  const Case cases[] = {
      {R"(" 2.5 ")", 2.5},
      {R"("1e3")", 1000.0},
      {R"("1.")", 1.0},
      {R"(".5")", 0.5},
      {R"("-2E-1")", -0.2},
      {R"("+4")", 4.0},
      {R"("abc")", std::nullopt},
      {R"(".")", std::nullopt},
      {R"("1,5")", std::nullopt},
      {R"("0x10")", std::nullopt},
      {R"("1 5")", std::nullopt},
      {R"("")", std::nullopt},
      {R"("1e")", std::nullopt},
      {R"x("nan(1)")x", std::nullopt},
      {R"("1e-400")", 0.0},
      {"7", 7.0},
      {"-7", -7.0},
      {"0.75", 0.75},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(de_flexible_f64_opt(json(c.json)), c.expected) << c.json;

  // The infinities come in as quoted texts because a bare 1e400 is already a syntax fault in the
  // parser, which json() could not dereference.
  auto infinite = [](const char* text) { return de_flexible_f64_opt(json(text)); };
  EXPECT_EQ(infinite(R"("-inf")"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(infinite(R"("Infinity")"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(infinite(R"("1e400")"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(infinite(R"("-1e400")"), -std::numeric_limits<double>::infinity());
  auto nan = infinite(R"("NaN")");
  // NaN is unequal to itself, so it needs isnan instead of a comparison, and the optional must be
  // known to hold a value before it is dereferenced.
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(FlexStringVec, SplitsTextsAndKeepsArrayStrings) {
  using List = std::vector<std::string>;
  // Pieces of a comma-separated text are trimmed and empty ones dropped, so the gap between the
  // two commas leaves no entry.
  EXPECT_EQ(de_flexible_string_vec(json(R"("a, b ,,c")")), (List{"a", "b", "c"}));
  EXPECT_EQ(de_flexible_string_vec(json(R"("")")), List{});
  EXPECT_EQ(de_flexible_string_vec(json(R"(" , ")")), List{});
  // Array strings are kept untouched, with " b" keeping its blank and "" staying in the list; the
  // elements 1 and null are dropped without failing the rest.
  EXPECT_EQ(de_flexible_string_vec(json(R"(["a", 1, " b", "", null])")), (List{"a", " b", ""}));
  EXPECT_EQ(de_flexible_string_vec(json("5")), List{});
  EXPECT_EQ(de_flexible_string_vec(json("{}")), List{});
  EXPECT_EQ(de_flexible_string_vec(json("null")), List{});
}

}  // namespace
}  // namespace varnel::json

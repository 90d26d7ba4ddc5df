// The record reading rules on a small record: object and array forms, aliases, required
// fields, defaults, enums, nested records and the fault texts.
#include <gtest/gtest.h>

#include "json/read.h"

namespace varnel::json::testing {

enum class Colour { Red, Green, Unknown };
bool read_into(const Value& value, Colour& out, std::string& fault) {
  // The names stand in the same order as the enumerators. Unknown has no name of its own and is
  // what an unrecognised text becomes.
  return read_enum(value, out, fault, {"red", "green"});
}

struct Inner {
  std::int64_t id = 0;
  // Lets the tests compare whole vectors and optionals of Inner.
  bool operator==(const Inner&) const = default;
};
bool read_into(const Value& value, Inner& out, std::string& fault) {
  static constexpr auto kFields = std::tuple{required_field<FlexI64>("id", &Inner::id)};
  return read_record(value, out, fault, "Inner", kFields);
}

// The initial values are what a field keeps when its key is absent. That active starts as true
// matters: absence then gives true and null gives false, so the tests can tell the two apart.
struct Sample {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> note;  // alias "remark"
  Colour colour = Colour::Unknown;
  bool active = true;
  std::vector<Inner> inners;
  std::optional<Inner> extra;
};
bool read_into(const Value& value, Sample& out, std::string& fault) {
  using R = Sample;
  // The order of the entries is also the order of elements in the array form, from id first to
  // extra seventh. Moving an entry changes which element fills which field, and adding one changes
  // the "with 7 elements" fault texts.
  static constexpr auto kFields = std::tuple{
      required_field<FlexI64>("id", &R::id),         required_field<Text>("name", &R::name),
      field<DisplayOpt>("note", &R::note, "remark"), field<Enum<Colour>>("colour", &R::colour),
      field<FlexBool>("active", &R::active),         field<ListOrNull<Inner>>("inners", &R::inners),
      field<RecordOpt<Inner>>("extra", &R::extra),
  };
  return read_record(value, out, fault, "Sample", kFields);
}

namespace {

// Goes from text to record in one call, so syntax faults and record faults arrive through the same
// result.
Result<Sample> sample(const char* text) {
  return read_text<Sample>(text);
}

// Gives a marker when the text was read, so that a row expecting a fault fails with a readable
// mismatch instead of asking a successful result for its error.
std::string fault_of(const char* text) {
  auto result = sample(text);
  return result ? "(read)" : result.error();
}

// The member "other" holds nested containers and a null, yet is passed over whole; the remaining
// fields keep their initial values.
TEST(RecordRules, ObjectFormUsesDefaultsAndSkipsUnknownMembers) {
  auto s = sample(R"({"id": "7", "name": "n", "other": {"broken": [1, {"x": null}]}})");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->id, 7);
  EXPECT_EQ(s->name, "n");
  EXPECT_EQ(s->note, std::nullopt);
  EXPECT_EQ(s->colour, Colour::Unknown);
  EXPECT_TRUE(s->active);
  EXPECT_TRUE(s->inners.empty());
  EXPECT_EQ(s->extra, std::nullopt);
}

// A key with null counts as present, and the field's decoder decides what it means. The required
// id becomes 0 and active becomes false, while the text and enum decoders refuse null.
TEST(RecordRules, NullIsNotAbsence) {
  auto s = sample(R"({"id": null, "name": "n", "active": null, "inners": null, "extra": null})");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->id, 0);
  EXPECT_FALSE(s->active);
  EXPECT_EQ(fault_of(R"({"id": 1, "name": null})"), "invalid type: null, expected a string");
  EXPECT_EQ(fault_of(R"({"id": 1, "name": "n", "colour": null})"),
            "invalid type: null, expected string or map");
}

TEST(RecordRules, AliasFillsTheFieldAndBothKeysAreADuplicate) {
  auto s = sample(R"({"id": 1, "name": "n", "remark": "r"})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->note, "r");
  // The fault names the field by its main key, although both "remark" and "note" are in the text.
  EXPECT_EQ(fault_of(R"({"id": 1, "name": "n", "remark": "r", "note": "x"})"),
            "duplicate field `note`");
  // A key repeated in the text is one member: the last value wins, no fault.
  s = sample(R"({"id": 1, "name": "a", "name": "b"})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "b");
}

TEST(RecordRules, FaultTexts) {
  struct Case {
    const char* json;
    const char* fault;
  };
  // The array rows show two separate length checks. One element is too few because name, the
  // second field, is required; more than seven is too many, and the fault gives the full length, 8
  // or 9, not the position of the first surplus element. Faults inside nested records come up
  // unchanged, without the outer field's name.
  const Case cases[] = {
      {R"({})", "missing field `id`"},
      {R"({"name": "n"})", "missing field `id`"},
      {R"({"id": 1})", "missing field `name`"},
      // Present members fail first, in key order, before required fields are checked.
      {R"({"note": 5, "colour": 1})", "invalid type: integer `1`, expected string or map"},
      {R"({"id": 1, "name": "n", "inners": "x"})",
       "invalid type: string \"x\", expected a sequence"},
      {R"({"id": 1, "name": "n", "inners": [{"id": 1}, 5]})",
       "invalid type: integer `5`, expected struct Inner"},
      {R"({"id": 1, "name": "n", "inners": [{}]})", "missing field `id`"},
      {R"({"id": 1, "name": "n", "extra": true})",
       "invalid type: boolean `true`, expected struct Inner"},
      {"null", "invalid type: null, expected struct Sample"},
      {"1.5", "invalid type: floating point `1.5`, expected struct Sample"},
      {"-3", "invalid type: integer `-3`, expected struct Sample"},
      {R"("s\"q")", "invalid type: string \"s\\\"q\", expected struct Sample"},
      {"[]", "invalid length 0, expected struct Sample with 7 elements"},
      {"[1]", "invalid length 1, expected struct Sample with 7 elements"},
      {R"([1, "n", null, "red", true, [], null, 8])",
       "invalid length 8, expected fewer elements in array"},
      {R"([1, "n", null, "red", true, [], null, 8, 9])",
       "invalid length 9, expected fewer elements in array"},
      {R"([1, "n", 5])", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(fault_of(c.json), c.fault) << c.json;
}

TEST(RecordRules, ArrayFormFillsFieldsInOrderAndDefaultsTheRest) {
  auto s = sample(R"([1, "n"])");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->id, 1);
  EXPECT_TRUE(s->active);
  // Every field by position: the formatting character is stripped from the note, 0 reads as false,
  // and both [[3]] and [4] hold an Inner in its own array form, the first inside a list.
  s = sample(R"([2, "m", "\u202Ex", "green", 0, [[3]], [4]])");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->note, "x");
  EXPECT_EQ(s->colour, Colour::Green);
  EXPECT_FALSE(s->active);
  EXPECT_EQ(s->inners, std::vector<Inner>{Inner{3}});
  EXPECT_EQ(s->extra, Inner{4});
}

// Names match exactly, so a capital or a leading blank gives Unknown rather than a fault. The map
// form needs a single key whose value is null; an unrecognised key such as "purple" is still
// Unknown, but a value of 1 or a second key is a fault.
TEST(RecordRules, EnumForms) {
  struct Case {
    const char* json;
    // Empty marks a row that must fail, and only then is the fault text compared.
    std::optional<Colour> colour;
    const char* fault;
  };
  const Case cases[] = {
      {R"("red")", Colour::Red, ""},
      {R"("Red")", Colour::Unknown, ""},
      {R"(" red")", Colour::Unknown, ""},
      {R"("")", Colour::Unknown, ""},
      {R"("unknown")", Colour::Unknown, ""},
      {R"({"green": null})", Colour::Green, ""},
      {R"({"purple": null})", Colour::Unknown, ""},
      {R"({"green": 1})", std::nullopt, "invalid type: integer `1`, expected unit"},
      {R"({})", std::nullopt, "invalid value: map, expected map with a single key"},
      {R"({"red": null, "green": null})", std::nullopt,
       "invalid value: map, expected map with a single key"},
      {"null", std::nullopt, "invalid type: null, expected string or map"},
      {"[]", std::nullopt, "invalid type: sequence, expected string or map"},
      {"false", std::nullopt, "invalid type: boolean `false`, expected string or map"},
  };
  for (const auto& c : cases) {
    auto colour = read<Colour>(Value::parse(c.json));
    if (c.colour) {
      ASSERT_TRUE(colour) << c.json;
      EXPECT_EQ(*colour, *c.colour) << c.json;
    } else {
      ASSERT_FALSE(colour) << c.json;
      EXPECT_EQ(colour.error(), c.fault) << c.json;
    }
  }
}

// Null counts as an empty list, but one bad element fails the entire list, even after a good one;
// nothing is skipped as de_flexible_string_vec does.
TEST(RecordRules, ListOrNull) {
  EXPECT_TRUE(de_list_or_null<Inner>(Value::parse("null"))->empty());
  EXPECT_TRUE(de_list_or_null<Inner>(Value::parse("[]"))->empty());
  EXPECT_EQ(de_list_or_null<Inner>(Value::parse("\"x\"")).error(),
            "invalid type: string \"x\", expected a sequence");
  EXPECT_EQ(de_list_or_null<Inner>(Value::parse(R"([{"id": 1}, 5])")).error(),
            "invalid type: integer `5`, expected struct Inner");
}

// The missing name is not reported because the text never becomes a value. It stops after the
// comma, its ninth character, which gives column 9.
TEST(RecordRules, SyntaxFaultsComeFromTheTextReader) {
  EXPECT_EQ(fault_of(R"({"id": 1,)"), "EOF while parsing an object at line 1 column 9");
}

}  // namespace
}  // namespace varnel::json::testing

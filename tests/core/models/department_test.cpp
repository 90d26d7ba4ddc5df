// Department and canned-response records.
#include "models/department.h"

#include <gtest/gtest.h>

#include "net/responses.h"
#include "read_helpers.h"

namespace varnel::models {
namespace {

using net::responses::CannedListResponse;
using net::responses::DepartmentsListResponse;
using net::responses::SaveIdResponse;
using testing::read_fault;
using testing::read_ok;

// Pins how departments, their members and canned responses decode from JSON text, down to the
// exact fault wording. A literal goes to read_ok, which returns the record or fails the test, or
// to read_fault, which returns the fault text. Records are accepted as objects or as arrays filled
// by position. The tests share no state, so their order does not matter.
TEST(Department, IsActiveDefaultsToTrueOnlyWhenAbsent) {
  EXPECT_EQ(read_ok<Department>(R"({"id": "12", "name": "Sales"})"),
            (Department{.id = 12, .name = "Sales", .is_active = true}));
  EXPECT_EQ(read_ok<Department>(R"([7, "Support"])"),
            (Department{.id = 7, .name = "Support", .is_active = true}));
  struct Case {
    const char* value;
    bool active;
  };
  // A flag that is present but unrecognised reads as false and raises no fault. Null therefore
  // gives false, although leaving the key out gives true, and the number 1.0 is not taken for 1.
  const Case cases[] = {{"null", false}, {R"("1")", true},  {R"("TRUE")", true},
                        {"1", true},     {R"("0")", false}, {R"("yes")", false},
                        {"1.0", false},  {R"("")", false}};
  for (const auto& c : cases) {
    // The value is spliced in unquoted, so a table entry has to be complete JSON: 1 is a number,
    // while "1" carries its own quotes and is a string.
    auto text = std::string(R"({"id": 1, "name": "n", "is_active": )") + c.value + "}";
    EXPECT_EQ(read_ok<Department>(text).is_active, c.active) << c.value;
  }
}

TEST(Department, OptionalNumbersAndFlags) {
  auto d = read_ok<Department>(R"({"id": 1, "name": "n", "sort_order": "5", "auto_assign": 0})");
  EXPECT_EQ(d.sort_order, 5);
  EXPECT_EQ(d.auto_assign, false);
  // An empty string counts as no value for these two optional fields, whereas for is_active it
  // means false.
  d = read_ok<Department>(R"({"id": 1, "name": "n", "sort_order": "", "auto_assign": ""})");
  EXPECT_EQ(d.sort_order, std::nullopt);
  EXPECT_EQ(d.auto_assign, std::nullopt);
  EXPECT_EQ(read_ok<Department>(R"({"id": 1, "name": "n", "auto_assign": null})").auto_assign,
            std::nullopt);
}

TEST(Department, Faults) {
  struct Case {
    const char* json;
    const char* fault;
  };
  // With both required fields absent, id is the one reported, so the order of checks shows in the
  // result. In array form two elements are the minimum and six the maximum, hence the faults at
  // lengths 1 and 7.
  const Case cases[] = {
      {R"({})", "missing field `id`"},
      {R"({"id": 1})", "missing field `name`"},
      {R"({"id": 1, "name": null})", "invalid type: null, expected a string"},
      {R"({"id": 1, "name": "n", "description": 5})",
       "invalid type: integer `5`, expected a string"},
      {"[]", "invalid length 0, expected struct Department with 6 elements"},
      {"[7]", "invalid length 1, expected struct Department with 6 elements"},
      {R"([7, "n", null, true, 1, false, 0])",
       "invalid length 7, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct Department"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_fault<Department>(c.json), c.fault) << c.json;
}

TEST(DepartmentMembers, MembersAndAgents) {
  EXPECT_EQ(read_ok<DepartmentMember>(R"({"id": 1, "name": "A", "email": null})").email,
            std::nullopt);
  EXPECT_EQ(read_fault<DepartmentMember>(R"({"id": 1})"), "missing field `name`");
  auto r = read_ok<DepartmentMembersResponse>(R"({"members": [{"id": 1, "name": "A"}]})");
  EXPECT_EQ(r.members.size(), 1u);
  EXPECT_TRUE(r.all_agents.empty());
  // Null is not the same as absent here: leaving all_agents out gives an empty list, as above, but
  // null is a fault.
  EXPECT_EQ(read_fault<DepartmentMembersResponse>(R"({"all_agents": null})"),
            "invalid type: null, expected a sequence");
}

TEST(CannedResponse, RequiredTextsAndArrayForm) {
  EXPECT_EQ(read_ok<CannedResponse>(R"({"id": 1, "shortcut": "/hi", "title": "T", "body": "B",
      "category": null})")
                .category,
            std::nullopt);
  EXPECT_EQ(read_fault<CannedResponse>(R"({"id": 1, "shortcut": "/hi", "title": "T"})"),
            "missing field `body`");
  EXPECT_EQ(read_fault<CannedResponse>(R"({"id": 1, "shortcut": "/hi"})"), "missing field `title`");
  EXPECT_EQ(read_ok<CannedResponse>(R"([1, "/hi", "T", "B"])").category, std::nullopt);
  // The body is the fourth element and required; the category after it may be left off, as the
  // four-element array above shows.
  EXPECT_EQ(read_fault<CannedResponse>(R"([1, "/hi", "T"])"),
            "invalid length 3, expected struct CannedResponse with 5 elements");
}

TEST(DepartmentReplies, ListsAndSaveId) {
  EXPECT_TRUE(read_ok<DepartmentsListResponse>("{}").departments.empty());
  // One bad element fails the whole list, and the fault names the inner field without saying which
  // element it came from.
  EXPECT_EQ(read_fault<DepartmentsListResponse>(
                R"({"departments": [{"id": 1, "name": "a"}, {"id": 2}]})"),
            "missing field `name`");
  EXPECT_EQ(read_fault<CannedListResponse>(R"({"canned": [null]})"),
            "invalid type: null, expected struct CannedResponse");
  EXPECT_EQ(read_ok<SaveIdResponse>(R"({"id": "15"})"), (SaveIdResponse{15, std::nullopt}));
  // An absent id and a null id both read as 0, so the record alone cannot tell them apart from a
  // real 0.
  EXPECT_EQ(read_ok<SaveIdResponse>("{}").id, 0);
  EXPECT_EQ(read_ok<SaveIdResponse>(R"({"id": null})").id, 0);
  EXPECT_EQ(read_fault<SaveIdResponse>(R"({"message": 5})"),
            "invalid type: integer `5`, expected a string");
  EXPECT_EQ(read_fault<SaveIdResponse>("null"),
            "invalid type: null, expected struct SaveIdResponse");
}

}  // namespace
}  // namespace varnel::models

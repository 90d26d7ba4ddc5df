// Agent, sign-in and presence records.
#include "models/agent.h"

#include <gtest/gtest.h>

#include "net/responses.h"
#include "read_helpers.h"

namespace varnel::models {
namespace {

using net::responses::AgentsResponse;
using net::responses::TokensResponse;
using testing::read_fault;
using testing::read_ok;

TEST(AgentUser, ObjectAndArrayForms) {
  // The id goes through the tolerant integer reading, so the text "42" is as good as a number.
  EXPECT_EQ(read_ok<AgentUser>(R"({"id": "42", "name": "Ann"})"),
            (AgentUser{.id = 42, .name = "Ann"}));
  // The null id satisfies the required field and reads as 0, and the null email leaves that field
  // unset; in the table below, a null name is a fault.
  EXPECT_EQ(read_ok<AgentUser>(R"({"id": null, "name": "Ann", "email": null})"),
            (AgentUser{.id = 0, .name = "Ann"}));
  // The array form may stop after the last required field. One element is too few, five are more
  // than the record's four fields.
  EXPECT_EQ(read_ok<AgentUser>(R"([7, "Ann"])"), (AgentUser{.id = 7, .name = "Ann"}));

  struct Case {
    const char* json;
    const char* fault;
  };
  const Case cases[] = {
      {R"({"name": "Ann"})", "missing field `id`"},
      {R"({"id": 1, "name": null})", "invalid type: null, expected a string"},
      {"[7]", "invalid length 1, expected struct AgentUser with 4 elements"},
      {R"([7, "Ann", null, null, null])", "invalid length 5, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_fault<AgentUser>(c.json), c.fault) << c.json;
}

// Three of the six flags end up set. The number 0, the text "yes" and 1.0, which is a float and
// not an integer, all read as false.
TEST(AgentPermissions, TolerantFlags) {
  auto p = read_ok<AgentPermissions>(R"({"chat": "1", "assign": "TRUE", "manage_chat": 0,
    "kb_view": 1, "kb_edit": 1.0, "kb_manage": "yes"})");
  EXPECT_EQ(p, (AgentPermissions{.chat = true, .assign = true, .kb_view = true}));
  EXPECT_EQ(read_ok<AgentPermissions>("{}"), AgentPermissions{});
  // With no required fields an empty array is as acceptable as an empty object, unlike the array
  // form of AgentUser.
  EXPECT_EQ(read_ok<AgentPermissions>("[]"), AgentPermissions{});
}

// Covers records that nest an AgentUser, which may appear in object or array form whatever the
// form of the outer record.
TEST(SignInRecords, MeAuthTokenAndTokenInfo) {
  auto me = read_ok<MeResponse>(R"({"user": {"id": 1, "name": "A"}})");
  // Missing permissions leave all flags at their defaults, whereas an explicit null is a fault, as
  // the last check on MeResponse shows.
  EXPECT_EQ(me.permissions, AgentPermissions{});
  EXPECT_EQ(read_fault<MeResponse>(R"({"permissions": {}})"), "missing field `user`");
  EXPECT_EQ(read_fault<MeResponse>(R"({"user": [1, "A"], "permissions": null})"),
            "invalid type: null, expected struct AgentPermissions");

  auto token = read_ok<AuthToken>(R"({"token": "t", "expires_at": "e", "token_id": "15",
    "user": {"id": 1, "name": "A"}})");
  EXPECT_EQ(token.token_id, 15);
  // An absent token_id stays empty instead of turning into 0, so callers can tell that none was
  // sent.
  EXPECT_EQ(read_ok<AuthToken>(R"({"token": "t", "expires_at": "e", "user": [1, "A"]})").token_id,
            std::nullopt);
  EXPECT_EQ(read_fault<AuthToken>(R"({"token": "t", "expires_at": "e"})"), "missing field `user`");
  // Both levels are positional here: the fourth element is the user, itself an array that fills
  // all four AgentUser fields.
  auto arrays = read_ok<AuthToken>(R"(["t", "e", 3, [1, "A", "a@example.org", "Ay"]])");
  EXPECT_EQ(arrays.user, (AgentUser{1, "A", "a@example.org", "Ay"}));

  EXPECT_EQ(read_fault<AgentTokenInfo>(R"({"id": 1, "expires_at": "e", "created_at": "c"})"),
            "missing field `device_name`");
  // The third element is the platform; the null after it is accepted and does not shift the
  // elements that follow.
  EXPECT_EQ(read_ok<AgentTokenInfo>(R"([1, "Mac", "macos", null, "e", "c"])").platform, "macos");
}

// Absent and unrecognised are kept apart: no status key gives Offline, while "busy" or the wrongly
// capitalised "Away" gives Unknown. The map form with a null value works as for any enum field,
// and a null status is a fault.
TEST(StatusResponse, DefaultsToOfflineAndReadsEnumForms) {
  EXPECT_EQ(read_ok<StatusResponse>("{}").status, AgentStatus::Offline);
  EXPECT_EQ(read_ok<StatusResponse>("[]").status, AgentStatus::Offline);
  EXPECT_EQ(read_ok<StatusResponse>(R"({"status": "away"})").status, AgentStatus::Away);
  EXPECT_EQ(read_ok<StatusResponse>(R"({"status": "Away"})").status, AgentStatus::Unknown);
  EXPECT_EQ(read_ok<StatusResponse>(R"({"status": "busy"})").status, AgentStatus::Unknown);
  EXPECT_EQ(read_ok<StatusResponse>(R"({"status": {"online": null}})").status, AgentStatus::Online);
  EXPECT_EQ(read_fault<StatusResponse>(R"({"status": {}})"),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(read_fault<StatusResponse>(R"({"status": {"online": 1}})"),
            "invalid type: integer `1`, expected unit");
  EXPECT_EQ(read_fault<StatusResponse>(R"({"status": null})"),
            "invalid type: null, expected string or map");
}

TEST(AgentReplies, Lists) {
  EXPECT_TRUE(read_ok<AgentsResponse>("{}").agents.empty());
  // An absent list is empty, but null is refused, in contrast to fields read with ListOrNull.
  EXPECT_EQ(read_fault<AgentsResponse>(R"({"agents": null})"),
            "invalid type: null, expected a sequence");
  EXPECT_EQ(read_fault<AgentsResponse>("null"),
            "invalid type: null, expected struct AgentsResponse");
  // The fault of a list element passes up as it is, naming the element's missing field but neither
  // the list nor the position.
  EXPECT_EQ(read_fault<TokensResponse>(R"({"tokens": [{"id": 1}]})"),
            "missing field `device_name`");
}

}  // namespace
}  // namespace varnel::models

// Session and message records: fields, alias, enums, display name, array forms and faults.
#include "models/session.h"

#include <gtest/gtest.h>

#include "net/responses.h"
#include "read_helpers.h"

namespace varnel::models {
namespace {

using testing::read_fault;
using testing::read_ok;

// Pins how support sessions, messages and the replies that carry them are decoded, including enum
// values, an alternative field name, positional arrays and nested faults. It also covers
// display_name, which picks a printable name from fields cleaned during reading. Literals pass
// through read_ok for records and read_fault for fault texts. Expected faults are compared word
// for word, so a change in the reader's wording shows up here.
TEST(SupportSession, ReadsEveryFieldInTheObjectForm) {
  // Ids and counts arrive partly as strings and must still become numbers, while timestamps stay
  // as text. The unknown key "extra" is skipped with its nested object and causes no fault.
  auto s = read_ok<SupportSession>(R"({
    "id": 12, "customer_id": "88", "customer_name": "Anna", "customer_email": "a@example.org",
    "customer_phone": "+49 1", "customer_info": {"name": "Anna K.", "email": null},
    "status": "active", "assigned_agent_id": 3, "assigned_agent_name": "Bo",
    "department_id": "2", "last_message": "Hallo", "last_message_at": "2026-12-16 10:00:00",
    "unread_count": "4", "created_at": "2026-12-16 09:00:00", "extra": {"ignored": true}})");
  EXPECT_EQ(s.id, 12);
  EXPECT_EQ(s.customer_id, 88);
  // A null email and an absent third member both end up unset.
  EXPECT_EQ(s.customer_info, (CustomerInfo{"Anna K.", std::nullopt, std::nullopt}));
  EXPECT_EQ(s.status, SessionStatus::Active);
  EXPECT_EQ(s.assigned_agent_name, "Bo");
  EXPECT_EQ(s.department_id, 2);
  EXPECT_EQ(s.last_message, "Hallo");
  EXPECT_EQ(s.unread_count, 4);
  EXPECT_EQ(s.created_at, "2026-12-16 09:00:00");
}

TEST(SupportSession, IdStatusAndAliasRules) {
  EXPECT_EQ(read_ok<SupportSession>(R"({"id": "17"})").id, 17);
  // The id key must be present, but its value may be null and then reads as 0.
  EXPECT_EQ(read_ok<SupportSession>(R"({"id": null})").id, 0);
  EXPECT_EQ(read_fault<SupportSession>(R"({"status": "bot"})"), "missing field `id`");

  // An absent status and one in the wrong case both become Unknown, yet an explicit null is a
  // fault. A server that has no status should therefore leave the key out.
  EXPECT_EQ(read_ok<SupportSession>(R"({"id": 1})").status, SessionStatus::Unknown);
  EXPECT_EQ(read_ok<SupportSession>(R"({"id": 1, "status": "Active"})").status,
            SessionStatus::Unknown);
  EXPECT_EQ(read_fault<SupportSession>(R"({"id": 1, "status": null})"),
            "invalid type: null, expected string or map");

  // last_message_body is a second name for last_message and fills the same member. Sending both is
  // a duplicate, reported under the main name whichever key came second.
  EXPECT_EQ(read_ok<SupportSession>(R"({"id": 1, "last_message_body": "x"})").last_message, "x");
  EXPECT_EQ(
      read_fault<SupportSession>(R"({"id": 1, "last_message": "a", "last_message_body": "b"})"),
      "duplicate field `last_message`");
}

TEST(SupportSession, DisplayName) {
  struct Case {
    const char* json;
    const char* name;
  };
  const Case cases[] = {
      {R"({"id": 1, "customer_name": "Anna", "customer_info": {"name": "Bo"}})", "Anna"},
      {R"({"id": 1, "customer_info": {"name": "Bo"}})", "Bo"},
      {R"({"id": 1, "customer_name": "", "customer_info": {"name": "Bo"}})", "Bo"},
      {R"({"id": 1, "customer_name": "\u202E", "customer_info": {"name": "Bo"}})", "Bo"},
      {R"({"id": 1, "customer_name": "\u202E", "customer_info": {"name": "\u200F"}})", "Anonym"},
      {R"({"id": 1})", "Anonym"},
      {R"({"id": 1, "customer_name": "", "customer_info": {"name": ""}})", "Anonym"},
      {R"({"id": 1, "customer_info": null})", "Anonym"},
      {R"({"id": 1, "customer_name": " "})", " "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_ok<SupportSession>(c.json).display_name(), c.name) << c.json;
  // A name of bidirectional controls alone is present but empty.
  EXPECT_EQ(read_ok<SupportSession>(R"({"id": 1, "customer_name": "\u202E"})").customer_name, "");
}

TEST(SupportSession, ArrayForm) {
  auto s = read_ok<SupportSession>("[5]");
  // The one element fills the id, and the other thirteen members keep their defaults.
  EXPECT_EQ(s, SupportSession{.id = 5});
  EXPECT_EQ(read_fault<SupportSession>("[]"),
            "invalid length 0, expected struct SupportSession with 14 elements");
  EXPECT_EQ(read_fault<CustomerInfo>(R"(["a", "b", "c", "d"])"),
            "invalid length 4, expected fewer elements in array");
  // No member of CustomerInfo is required, so an empty array is valid, while the session above
  // needs at least its id.
  EXPECT_EQ(read_ok<CustomerInfo>("[]"), CustomerInfo{});
}

TEST(Message, FieldsEnumsAndAttachments) {
  auto m = read_ok<Message>(R"({"id": 1, "session_id": "9", "sender_type": "agent", "sender_id": 4,
    "sender_name": "\u2066Bo\u2069", "message_type": "note", "body": "intern",
    "attachments": [{"id": 3, "filename": "a.png", "filesize": "2048", "mimetype": "image/png"}],
    "created_at": "2026-12-16"})");
  EXPECT_EQ(m.session_id, 9);
  EXPECT_EQ(m.sender_type, MessageSender::Agent);
  // The directional isolates around the name are stripped on reading, which leaves "Bo".
  EXPECT_EQ(m.sender_name, "Bo");
  EXPECT_EQ(m.message_type, MessageType::Note);
  ASSERT_EQ(m.attachments.size(), 1u);
  EXPECT_EQ(m.attachments[0].filesize, 2048);
  EXPECT_EQ(m.attachments[0].original_name, std::nullopt);

  auto bare = read_ok<Message>(
      R"({"id": 1, "session_id": 2, "attachments": null, "message_type": "Note"})");
  // For attachments null means an empty list, whereas null for the messages of a session reply is
  // a fault.
  EXPECT_TRUE(bare.attachments.empty());
  EXPECT_EQ(bare.sender_type, MessageSender::Unknown);
  EXPECT_EQ(bare.message_type, MessageType::Unknown);
  // The original spelling "Note" is not kept; as_text gives the text of the Unknown value.
  EXPECT_EQ(as_text(bare.message_type), "unknown");
}

TEST(Message, Faults) {
  struct Case {
    const char* json;
    const char* fault;
  };
  // An array needs the two ids and may have up to nine elements. The ten-element case is valid up
  // to its ninth, so the length alone fails. A fault inside an attachment carries no path: the
  // missing id from [{}] reads just like a message without one. An enum may also be an object
  // whose key names the value, but what follows the key must be null, which is why {"agent": 1}
  // expects a unit.
  const Case cases[] = {
      {R"({})", "missing field `id`"},
      {R"({"id": 1})", "missing field `session_id`"},
      {"[]", "invalid length 0, expected struct Message with 9 elements"},
      {"[1]", "invalid length 1, expected struct Message with 9 elements"},
      {R"([1, 2, "agent", null, null, "text", null, null, null, 10])",
       "invalid length 10, expected fewer elements in array"},
      {R"({"id": 1, "session_id": 2, "attachments": "x"})",
       "invalid type: string \"x\", expected a sequence"},
      {R"({"id": 1, "session_id": 2, "attachments": [{"id": 1}, 5]})",
       "invalid type: integer `5`, expected struct Attachment"},
      {R"({"id": 1, "session_id": 2, "attachments": [{}]})", "missing field `id`"},
      {R"({"id": 1, "session_id": 2, "attachments": [{"id": 1, "filename": 7}]})",
       "invalid type: integer `7`, expected a string"},
      {R"({"id": 1, "session_id": 2, "sender_type": {"agent": 1}})",
       "invalid type: integer `1`, expected unit"},
      {R"({"id": 1, "session_id": 2, "body": ["x"]})", "invalid type: sequence, expected a string"},
      {R"({"id": 1, "session_id": 2, "created_at": 5})",
       "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_fault<Message>(c.json), c.fault) << c.json;

  auto two = read_ok<Message>("[1, 2]");
  EXPECT_EQ(two, (Message{.id = 1, .session_id = 2}));
  // This is the accepted counterpart of the {"agent": 1} fault above: with null behind the key,
  // the object means the same as the plain string "agent".
  EXPECT_EQ(
      read_ok<Message>(R"({"id": 1, "session_id": 2, "sender_type": {"agent": null}})").sender_type,
      MessageSender::Agent);
}

TEST(SessionReplies, GetSessionResponse) {
  auto r = read_ok<GetSessionResponse>(R"({"session": {"id": 1}, "has_more": "1"})");
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.has_more, true);
  // The session may be in array form inside an object reply. The flag reads 0.0 as false, and the
  // next check shows that an absent flag is unset and not false.
  EXPECT_EQ(read_ok<GetSessionResponse>(R"({"session": [1], "has_more": 0.0})").has_more, false);
  EXPECT_EQ(read_ok<GetSessionResponse>(R"({"session": [1]})").has_more, std::nullopt);
  EXPECT_EQ(read_fault<GetSessionResponse>(R"({"session": {"id": 1}, "messages": null})"),
            "invalid type: null, expected a sequence");
  // An empty message list is acceptable, but a reply without its session is not.
  EXPECT_EQ(read_fault<GetSessionResponse>(R"({"messages": []})"), "missing field `session`");
  EXPECT_EQ(read_fault<GetSessionResponse>(R"({"session": null})"),
            "invalid type: null, expected struct SupportSession");
  EXPECT_EQ(read_fault<GetSessionResponse>("[]"),
            "invalid length 0, expected struct GetSessionResponse with 3 elements");
}

TEST(SessionReplies, ListsPollSendAndHistory) {
  EXPECT_EQ(read_ok<SessionListResponse>("{}"), SessionListResponse{});
  EXPECT_EQ(read_ok<SessionListResponse>(R"({"queue_count": "3"})").queue_count, 3);
  // The first session is valid, but the null status in the second fails the entire list, so no
  // partial result is returned.
  EXPECT_EQ(
      read_fault<SessionListResponse>(R"({"sessions": [{"id": 1}, {"id": 2, "status": null}]})"),
      "invalid type: null, expected string or map");
  // With no required field, an empty array gives the same record as an empty object.
  EXPECT_EQ(read_ok<SessionListResponse>("[]"), SessionListResponse{});

  EXPECT_EQ(read_ok<PollMessagesResponse>(R"({"messages": [[1, 2]]})").messages.size(), 1u);
  EXPECT_EQ(read_ok<SendMessageResponse>(R"({"message": {"id": 5, "session_id": 1}})").message.id,
            5);
  // The wording follows the field count: a record with one field says "element", in the singular.
  EXPECT_EQ(read_fault<SendMessageResponse>("[]"),
            "invalid length 0, expected struct SendMessageResponse with 1 element");
  EXPECT_EQ(read_fault<SendMessageResponse>("null"),
            "invalid type: null, expected struct SendMessageResponse");

  auto history = read_ok<net::responses::CustomerHistoryResponse>(
      R"({"customer_id": "4", "sessions": [{"id": 1}, {"id": 2}]})");
  // The customer id is converted from its string form, and the two sessions need nothing beyond
  // their ids.
  EXPECT_EQ(history.customer_id, 4);
  EXPECT_EQ(history.sessions.size(), 2u);
  EXPECT_EQ(read_fault<net::responses::CustomerHistoryResponse>("null"),
            "invalid type: null, expected struct CustomerHistoryResponse");
}

}  // namespace
}  // namespace varnel::models

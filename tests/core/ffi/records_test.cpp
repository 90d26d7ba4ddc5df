/*
 * Pins the byte layout in which records and errors cross the C interface. Each test fills a
 * record, serialises it with encode() and compares the result with a byte run written out by hand,
 * mostly through Wire. Numbers are big-endian, texts and lists start with a four-byte count, and
 * optional values start with a tag byte of 0 or 1. No field names or type marks are written, so
 * both sides must agree on the field order.
 */
#include "ffi/records.h"

#include <gtest/gtest.h>

#include "ffi/api_error.h"
#include "ffi/functions.h"
#include "ffi_test_util.h"

namespace varnel::ffi {
namespace {

using testing::Bytes;
using testing::take_bytes;
using testing::Wire;

// lower_to_buffer returns a buffer that the core allocated; take_bytes copies the content and
// frees it, so each call cleans up after itself.
template <class T>
Bytes encode(const T& value) {
  return take_bytes(lower_to_buffer(value));
}

TEST(RecordWriters, StatsAreThreeInt64s) {
  EXPECT_EQ(encode(FfiStats{1, 2, 3}),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3}));
}

// The empty customer name is written as present with length 0, which keeps it distinct from the
// absent fields that take a single 0 byte. The display name, the status and the unread count are
// not optional and carry no tag.
TEST(RecordWriters, SessionFieldsInOrder) {
  FfiSession s;
  s.id = 42;
  s.customer_name = "";
  s.customer_email = "a@b.de";
  s.display_name = "Anonym";
  s.status = "queue";
  s.assigned_agent_id = 7;
  s.unread_count = 3;
  s.created_at = "2026-01-01";
  Bytes expected = Wire()
                       .i64(42)
                       .some_str("")
                       .some_str("a@b.de")
                       .none()
                       .str("Anonym")
                       .str("queue")
                       .some_i64(7)
                       .none()
                       .none()
                       .none()
                       .none()
                       .i64(3)
                       .some_str("2026-01-01");
  EXPECT_EQ(encode(s), expected);
}

// A nested record is written in place, with no length or marker around it. The reply is therefore
// the session's bytes, a count of 1, the message's bytes and one byte for the closing flag.
TEST(RecordWriters, NestedRecordsAndLists) {
  FfiMessage m;
  m.id = 1;
  m.session_id = 2;
  m.sender_type = "agent";
  m.message_type = "note";
  FfiGetSession reply{FfiSession{}, {m}, true};
  reply.session.display_name = "X";
  reply.session.status = "bot";
  Wire session;
  // Fields left at their defaults still take up space: the id and the unread count are written as
  // eight zero bytes each.
  session.i64(0)
      .none()
      .none()
      .none()
      .str("X")
      .str("bot")
      .none()
      .none()
      .none()
      .none()
      .none()
      .i64(0)
      .none();
  Wire message;
  message.i64(1)
      .i64(2)
      .str("agent")
      .none()
      .none()
      .str("note")
      .none()
      .none()
      .none()
      .none()
      .none()
      .none();
  Bytes expected = session.bytes();
  Bytes count = Wire().count(1);
  expected.insert(expected.end(), count.begin(), count.end());
  expected.insert(expected.end(), message.bytes().begin(), message.bytes().end());
  expected.push_back(1);
  EXPECT_EQ(encode(reply), expected);

  // The tree is written depth first: each category puts its child count after its own fields,
  // followed by the children in full. The leaf ends the run with a count of 0.
  FfiKbCategory leaf{3, "c", 2, {}};
  FfiKbCategory tree{1, "a", std::nullopt, {FfiKbCategory{2, "b", 1, {leaf}}}};
  EXPECT_EQ(encode(tree), (Bytes)Wire()
                              .i64(1)
                              .str("a")
                              .none()
                              .count(1)
                              .i64(2)
                              .str("b")
                              .some_i64(1)
                              .count(1)
                              .i64(3)
                              .str("c")
                              .some_i64(2)
                              .count(0));

  EXPECT_EQ(encode(FfiPushConfig{true, std::nullopt, std::string("p"), {}}),
            (Bytes)Wire().boolean(true).none().some_str("p").count(0));
  // The relevance of 0.5 is written as a present tag and the eight bytes of its IEEE 754 form,
  // 0x3FE0000000000000, highest byte first.
  EXPECT_EQ(encode(FfiKbArticle{5, "T", std::nullopt, {"x"}, std::nullopt, "public", 1, 2, 3, 0.5}),
            (Bytes)Wire()
                .i64(5)
                .str("T")
                .none()
                .count(1)
                .str("x")
                .none()
                .str("public")
                .i64(1)
                .i64(2)
                .i64(3)
                .some()
                .byte(0x3F)
                .byte(0xE0)
                .byte(0)
                .byte(0)
                .byte(0)
                .byte(0)
                .byte(0)
                .byte(0));
  // The side length comes first, then the flags as a counted list with one byte each, so a side of
  // 2 gives a count of 4.
  EXPECT_EQ(encode(FfiQrMatrix{2, {true, false, false, true}}),
            (Bytes)Wire().u32(2).count(4).byte(1).byte(0).byte(0).byte(1));
}

// An error starts with its case number, which is what error_case() in the client tests reads, and
// ends with its message. Only the two-factor case puts something between them: the state's own
// case number and the fields of that state.
TEST(ErrorWriter, CasesWithTheirTexts) {
  const std::string expired = "Sitzung abgelaufen. Bitte erneut anmelden.";
  EXPECT_EQ(encode(FfiApiError{FfiApiError::Case::Unauthorized, expired, std::nullopt}),
            (Bytes)Wire().i32(3).str(expired));
  // The text is plain ASCII, so its 42 characters are also the 42 bytes that the length in front
  // of it must state.
  EXPECT_EQ(expired.size(), 42u);
  EXPECT_EQ(encode(FfiApiError{FfiApiError::Case::Server, "", std::nullopt}),
            (Bytes)Wire().i32(8).str(""));

  // The Required state writes its flag as one byte. The length before "Code nötig" counts bytes,
  // not characters: in UTF-8 the "ö" takes two, which makes 11.
  FfiTwoFactorState required{FfiTwoFactorState::Case::Required, true, std::nullopt};
  EXPECT_EQ(encode(FfiApiError{FfiApiError::Case::TwoFactor, "Code nötig", required}),
            (Bytes)Wire().i32(2).i32(1).byte(1).str("Code nötig"));

  // For ApprovalRequired the approval's fields follow directly, without a tag although the member
  // is optional, and the state's flag is not written at all.
  FfiApproval approval{"ab", 7, "07", "12345678", "1234 5678", "qr", 120, "APRab"};
  FfiTwoFactorState needs_approval{FfiTwoFactorState::Case::ApprovalRequired, false, approval};
  EXPECT_EQ(encode(FfiApiError{FfiApiError::Case::TwoFactor, "Zahl", needs_approval}),
            (Bytes)Wire()
                .i32(2)
                .i32(4)
                .str("ab")
                .u32(7)
                .str("07")
                .str("12345678")
                .str("1234 5678")
                .str("qr")
                .u32(120)
                .str("APRab")
                .str("Zahl"));

  // Throttled has no fields, so the message follows its case number directly: 2, 10 and a length
  // of 0, twelve bytes in all.
  FfiTwoFactorState throttled{FfiTwoFactorState::Case::Throttled, false, std::nullopt};
  EXPECT_EQ(encode(FfiApiError{FfiApiError::Case::TwoFactor, "", throttled}),
            (Bytes)Wire().i32(2).i32(10).str(""));
}

}  // namespace
}  // namespace varnel::ffi

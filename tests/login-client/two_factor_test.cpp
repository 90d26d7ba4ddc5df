/*
 * Feeds hand-built JSON replies to the two-factor parser and checks which state comes out, or that
 * none does. The parser looks for totp_state inside a details object, or in the text itself when
 * its second argument is true, and falls back to requires_2fa when totp_state is absent or not a
 * string. An approval_required state carries an Approval, and a malformed one voids the whole
 * state instead of yielding a partial one.
 */
#include "varnel/login/two_factor.h"

#include <gtest/gtest.h>

namespace {

using varnel::login::Approval;
using varnel::login::parse_state;
using varnel::login::parse_state_str;
using varnel::login::TwoFactorState;
using Kind = TwoFactorState::Kind;

// Thirty-two hex digits in both cases, so the tests that parse it also show that upper-case digits
// are accepted.
constexpr const char* kId = "0123456789abcdefABCDEF0123456789";

// Inserts details as raw text, unescaped, so a case can pass any JSON type.
std::string body(const std::string& details) {
  return R"({"details":)" + details + "}";
}

std::string approval_body(const std::string& approval) {
  return body(R"({"totp_state":"approval_required","approval":)" + approval + "}");
}

TEST(TwoFactorState, ReadsEveryCaseName) {
  const struct {
    const char* totp_state;
    Kind kind;
  } cases[] = {
      {"invalid", Kind::invalid},
      {"setup_incomplete", Kind::notSetUp},
      {"approval_pending", Kind::approvalPending},
      {"approval_denied", Kind::approvalDenied},
      {"approval_expired", Kind::approvalExpired},
      {"setup_required", Kind::phoneSetupRequired},
      {"totp_not_allowed", Kind::totpNotAllowed},
      {"throttled", Kind::throttled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.totp_state);
    const auto state =
        parse_state_str(body(std::string(R"({"totp_state":")") + c.totp_state + "\"}"), false);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->kind(), c.kind);
    EXPECT_FALSE(state->approval_available());
    EXPECT_EQ(state->approval(), nullptr);
  }
}

TEST(TwoFactorState, RequiredAndItsApprovalFlag) {
  // Only the boolean true counts, in either flag; 1 and "true" don't. requires_2fa steps in when
  // totp_state is missing or no string, as with 5, but can't rescue an unknown name such as bogus.
  // Names are case-sensitive.
  const struct {
    std::string details;
    std::optional<bool> approval_available;  // none: no state at all
  } cases[] = {
      {R"({"totp_state":"required"})", false},
      {R"({"totp_state":"required","approval_available":true})", true},
      {R"({"totp_state":"required","approval_available":"true"})", false},
      {R"({"totp_state":"required","approval_available":1})", false},
      {R"({"requires_2fa":true})", false},
      {R"({"requires_2fa":1})", std::nullopt},
      {R"({"requires_2fa":"true"})", std::nullopt},
      {R"({"totp_state":5,"requires_2fa":true})", false},
      {R"({"totp_state":"bogus","requires_2fa":true})", std::nullopt},
      {R"({"totp_state":"Invalid"})", std::nullopt},
      {R"({"totp_state":"REQUIRED"})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.details);
    const auto state = parse_state_str(body(c.details), false);
    // Has to stop the test on a mismatch: an unexpected state would otherwise lead to reading an
    // empty optional below.
    ASSERT_EQ(state.has_value(), c.approval_available.has_value());
    if (!state) continue;
    EXPECT_EQ(state->kind(), Kind::required);
    EXPECT_EQ(state->approval_available(), *c.approval_available);
  }
}

TEST(TwoFactorState, StateOutsideAnObjectDetailsIsNotRead) {
  // Covers details that are missing, of the wrong type or inside an array, then empty, cut-off and
  // trailing text. None may throw.
  for (const char* text : {R"({"totp_state":"invalid"})", R"({"details":"invalid"})",
                           R"({"details":["totp_state"],"totp_state":"invalid"})",
                           R"([{"details":{"totp_state":"invalid"}}])", "null", "", "{",
                           R"({"details":{"totp_state":"invalid"}} x)", "not json"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_state_str(text, false));
  }
}

TEST(TwoFactorState, FlagReadsTheValueAsDetails) {
  const auto state = parse_state_str(R"(  {"totp_state":"throttled"}  )", true);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->kind(), Kind::throttled);
  // The wrapped form fails here because its outer object has details but no totp_state of its own.
  EXPECT_FALSE(parse_state_str(body(R"({"totp_state":"throttled"})"), true));
}

TEST(TwoFactorState, ReadsAWellFormedApproval) {
  const auto state = parse_state_str(
      approval_body(std::string(R"({"id":")") + kId +
                    R"(","number":7,"code":"12345678","qr":"otpauth://x","expires_in":90})"),
      false);
  ASSERT_TRUE(state);
  ASSERT_EQ(state->kind(), Kind::approvalRequired);
  const Approval* approval = state->approval();
  ASSERT_NE(approval, nullptr);
  EXPECT_EQ(approval->id(), kId);
  EXPECT_EQ(approval->number(), 7u);
  EXPECT_EQ(approval->code(), "12345678");
  EXPECT_EQ(approval->qr(), "otpauth://x");
  EXPECT_EQ(approval->expires_in(), 90u);
  // Derived forms: 7 is padded to 07, the eight digits are split in fours, and the poll code is
  // APR before the id.
  EXPECT_EQ(approval->number_text(), "07");
  EXPECT_EQ(approval->code_grouped(), "1234 5678");
  EXPECT_EQ(approval->poll_code(), std::string("APR") + kId);
}

TEST(TwoFactorState, ApprovalDefaultsAndCaps) {
  // A whole number from 0 up is kept, to a cap of 3600: 7200 becomes 3600 and 0 stays 0. Anything
  // else, such as "60", -5, 60.0 or null, counts as missing and gives 120. A qr that is no string
  // becomes empty.
  const struct {
    const char* extra;
    std::uint32_t expires_in;
    const char* qr;
  } cases[] = {
      {R"(,"expires_in":0)", 0, ""},
      {R"(,"expires_in":3600)", 3600, ""},
      {R"(,"expires_in":7200)", 3600, ""},
      {R"(,"expires_in":"60")", 120, ""},
      {R"(,"expires_in":-5)", 120, ""},
      {R"(,"expires_in":60.0)", 120, ""},
      {R"(,"expires_in":null,"qr":5)", 120, ""},
      {R"(,"qr":"")", 120, ""},
      {R"(,"qr":"abc")", 120, "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    const auto state =
        parse_state_str(approval_body(std::string(R"({"id":")") + kId +
                                      R"(","number":0,"code":"00000000")" + c.extra + "}"),
                        false);
    ASSERT_TRUE(state);
    ASSERT_NE(state->approval(), nullptr);
    EXPECT_EQ(state->approval()->expires_in(), c.expires_in);
    EXPECT_EQ(state->approval()->qr(), c.qr);
    EXPECT_EQ(state->approval()->number_text(), "00");
  }
}

TEST(TwoFactorState, MalformedApprovalGivesNoStateAtAll) {
  const std::string id = kId;
  // Closes the object, so the wrong ids are the sole fault in their cases: 31 digits, 33, or 32
  // characters ending in g. The later cases show that number must be an integer from 0 to 99 and
  // code a string of exactly eight digits.
  const std::string good_rest = R"(,"number":42,"code":"12345678"})";
  const std::string cases[] = {
      R"("not an object")",
      "null",
      R"({"number":42,"code":"12345678"})",
      R"({"id":")" + id.substr(1) + "\"" + good_rest,
      R"({"id":")" + id + "0\"" + good_rest,
      R"({"id":")" + id.substr(1) + "g\"" + good_rest,
      R"({"id":5)" + good_rest,
      R"({"id":")" + id + R"(","code":"12345678"})",
      R"({"id":")" + id + R"(","number":100,"code":"12345678"})",
      R"({"id":")" + id + R"(","number":-1,"code":"12345678"})",
      R"({"id":")" + id + R"(","number":5.0,"code":"12345678"})",
      R"({"id":")" + id + R"(","number":"5","code":"12345678"})",
      R"({"id":")" + id + R"(","number":5,"code":"1234567"})",
      R"({"id":")" + id + R"(","number":5,"code":"123456789"})",
      R"({"id":")" + id + R"(","number":5,"code":"1234 678"})",
      R"({"id":")" + id + R"(","number":5,"code":"1234567a"})",
      R"({"id":")" + id + R"(","number":5,"code":12345678})",
      R"({"id":")" + id + R"(","number":5})",
  };
  for (const auto& approval : cases) {
    SCOPED_TRACE(approval);
    EXPECT_FALSE(parse_state_str(approval_body(approval), false));
  }
  EXPECT_FALSE(parse_state_str(body(R"({"totp_state":"approval_required"})"), false));
}

TEST(TwoFactorState, ApprovalConstructionChecksItsInvariants) {
  // The factory refuses 3601 where the parser caps 7200, so a lifetime must be capped before
  // construction.
  EXPECT_TRUE(Approval::make(kId, 99, "12345678", "", 3600));
  EXPECT_FALSE(Approval::make(kId, 100, "12345678", "", 0));
  EXPECT_FALSE(Approval::make(kId, 1, "12345678", "", 3601));
  EXPECT_FALSE(Approval::make("xyz", 1, "12345678", "", 0));
  // This factory takes no approval, so the kind that must come with one is refused.
  EXPECT_THROW(TwoFactorState::plain(Kind::approvalRequired), std::invalid_argument);
}

}  // namespace

/*
 * Signs in through the client against a fake server and checks the form sent, the token returned
 * and the way each refusal reaches the caller. The fixture's sign_in makes the call and state_of
 * reduces its result to the two-step state, which the tests compare. Phone approval is played
 * through in steps: a sign-in with an attempt id yields an approval, the server is told the
 * decision, and the same sign-in with the approval's poll code reports the outcome. The last tests
 * cover repeated attempts after server failures and redirects.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "net/api_client.h"
#include "net_test_support.h"
#include "testing/fake_server_suite.h"

namespace varnel::net {
namespace {

using login::TwoFactorState;
using testing::FakeServer;
using Kind = TwoFactorState::Kind;

class SignIn : public varnel::testing::FakeServerSuite {
 protected:
  // Fixes the device name and platform, so a test varies only the credentials, the one-time code
  // and the attempt id. Both optional arguments are absent by default, which gives the shortest
  // form.
  ApiResult<models::AuthToken> sign_in(std::string_view user, std::string_view password,
                                       std::optional<std::string_view> code = std::nullopt,
                                       std::optional<std::string_view> attempt = std::nullopt) {
    return client_.auth_login(user, password, "Test PC", "linux", code, attempt);
  }
  // The two-step state of a refused sign-in, or none.
  static std::optional<TwoFactorState> state_of(const ApiResult<models::AuthToken>& result) {
    if (result) return std::nullopt;
    // Null for an error of any other kind. A success and a different error therefore both give
    // nullopt, and a comparison with an expected state fails in either case.
    const auto* two = result.error().as<ApiError::TwoFactor>();
    return two ? std::optional(two->state) : std::nullopt;
  }

  // Must stay declared before client_, whose initialiser reads its pacing: members are initialised
  // in the order of declaration. The base class must likewise have server_ ready when the fixture
  // is constructed, not only in SetUp.
  test::RecordedPacing probe_;
  // The client holds a token of its own, which the sign-in must never send.
  ApiClient client_ = ApiClient::with_token(server_->base_url(), "alter-token", probe_.pacing);
  // Well formed under the rule that FormFieldsFollowTheirRules checks, so it does reach the
  // server.
  const std::string attempt_ = "0123456789abcdef0123456789abcdef";
};

TEST_F(SignIn, SendsTheFormAndReturnsTheToken) {
  auto result = sign_in("anna", "passwort1");
  ASSERT_TRUE(result.ok()) << result.error().display();
  EXPECT_EQ(result->user.name, "Anna Alt");
  EXPECT_FALSE(result->token.empty());

  const auto log = server_->requests_for("auth_login");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].target, "/api.php?mod=support-external/auth_login&area=frontend");
  // Compares the whole form, so the field order counts and no empty totp_code or approval_client
  // may appear. The space in "Test PC" is sent as a plus sign.
  EXPECT_EQ(log[0].body, "username=anna&password=passwort1&device_name=Test+PC&platform=linux");
  EXPECT_EQ(log[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(log[0].header("Authorization"), std::nullopt);

  // The token works.
  const auto me = ApiClient::with_token(server_->base_url(), result->token, probe_.pacing).me();
  EXPECT_TRUE(me.ok());
}

TEST_F(SignIn, FormFieldsFollowTheirRules) {
  struct Case {
    std::string user, password;
    std::optional<std::string> code, attempt;
    std::string sent_tail;  // the form after "platform=linux"
  };
  // A code of blanks is left out, and " 123456\t" is trimmed to 123456. An attempt id is left out
  // when it is too short, as with 15 characters, or has a space inside, as in the next case, which
  // is long enough with 17. User and password are sent untrimmed.
  const Case cases[] = {
      {"bernd", "passwort2", "   ", std::nullopt, ""},
      {"bernd", "passwort2", " 123456\t", std::nullopt, "&totp_code=123456"},
      {"clara", "passwort3", std::nullopt, "abcdefghij12345", ""},  // 15 characters
      {"clara", "passwort3", std::nullopt, "abcdefghij 123456", ""},
      {"clara", "passwort3", std::nullopt, attempt_, "&approval_client=" + attempt_},
      {" anna", "pass wort+1 ", std::nullopt, std::nullopt, ""},
  };
  // The result of each sign-in is ignored, because only the form matters here and some of these
  // sign-ins are refused.
  for (const auto& c : cases) {
    server_->clear_requests();
    (void)sign_in(c.user, c.password, c.code, c.attempt);
    const auto log = server_->requests_for("auth_login");
    ASSERT_EQ(log.size(), 1u);
    // The expected end begins at the platform, so an empty tail proves that neither optional field
    // was sent.
    EXPECT_TRUE(log[0].body.ends_with("&platform=linux" + c.sent_tail)) << log[0].body;
  }
  // The log still holds the last case, since it is cleared only at the start of a round. Outer
  // spaces become plus signs and a real plus becomes %2B, so the server can tell the two apart.
  EXPECT_TRUE(server_->requests_for("auth_login")[0].body.starts_with(
      "username=+anna&password=pass+wort%2B1+&"));
}

TEST_F(SignIn, WrongCredentialsGiveTheGermanText) {
  // A wrong password and an unknown user must look the same to the caller.
  for (const auto& [user, password] : {std::pair{"anna", "falsch"}, {"niemand", "x"}}) {
    auto result = sign_in(user, password);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ApiError::Kind::LoginFailed);
    EXPECT_EQ(result.error().display(), "E-Mail oder Passwort falsch.");
  }
  EXPECT_EQ(server_->requests_for("auth_login").size(), 2u);  // a 401 is never repeated
}

TEST_F(SignIn, EveryTwoStepStateArrivesAsItself) {
  // The flag in required() depends on the account: false here and true for clara below, whose
  // one-time code is then refused as not allowed.
  EXPECT_EQ(state_of(sign_in("bernd", "passwort2")), TwoFactorState::required(false));
  EXPECT_EQ(state_of(sign_in("bernd", "passwort2", "000000")),
            TwoFactorState::plain(Kind::invalid));
  EXPECT_EQ(state_of(sign_in("dieter", "passwort4")), TwoFactorState::plain(Kind::notSetUp));
  EXPECT_EQ(state_of(sign_in("erika", "passwort5")),
            TwoFactorState::plain(Kind::phoneSetupRequired));
  EXPECT_EQ(state_of(sign_in("clara", "passwort3")), TwoFactorState::required(true));
  EXPECT_EQ(state_of(sign_in("clara", "passwort3", "123456")),
            TwoFactorState::plain(Kind::totpNotAllowed));

  // Phone approval: request, poll while pending, then denied, expired and approved.
  auto approval_of = [&](std::string_view user, std::string_view password) {
    const auto state = state_of(sign_in(user, password, std::nullopt, attempt_));
    EXPECT_TRUE(state && state->kind() == Kind::approvalRequired);
    // An ASSERT cannot be used in a lambda that returns a value, so a missing approval throws and
    // ends the test before later steps use it.
    return state && state->approval() ? *state->approval() : throw std::runtime_error("none");
  };
  // Polling is the same sign-in again, with the approval's poll code in place of a one-time code
  // and the same attempt id as in the request.
  auto poll = [&](const login::Approval& a, std::string_view user, std::string_view password) {
    return sign_in(user, password, a.poll_code(), attempt_);
  };
  const auto pending = approval_of("clara", "passwort3");
  EXPECT_EQ(pending.id().size(), 32u);
  EXPECT_EQ(state_of(poll(pending, "clara", "passwort3")),
            TwoFactorState::plain(Kind::approvalPending));
  // A second poll still finds the approval pending, so polling does not use it up. This one checks
  // the text shown to the user.
  const auto refused = poll(pending, "clara", "passwort3");
  EXPECT_EQ(refused.error().display(), "Warte auf dein Handy \u2026");

  server_->control_post("/__control/approval",
                        {{"approval_id", pending.id()}, {"decision", "deny"}});
  EXPECT_EQ(state_of(poll(pending, "clara", "passwort3")),
            TwoFactorState::plain(Kind::approvalDenied));

  // The denied approval is settled, so each further outcome starts with a new one.
  const auto old = approval_of("clara", "passwort3");
  server_->control_post("/__control/approval", {{"approval_id", old.id()}, {"decision", "expire"}});
  EXPECT_EQ(state_of(poll(old, "clara", "passwort3")),
            TwoFactorState::plain(Kind::approvalExpired));

  const auto good = approval_of("frank", "passwort6");
  server_->control_post("/__control/approval",
                        {{"approval_id", good.id()}, {"decision", "approve"}});
  const auto signed_in = poll(good, "frank", "passwort6");
  ASSERT_TRUE(signed_in.ok()) << signed_in.error().display();
  EXPECT_EQ(signed_in->user.name, "Frank Fink");

  // Wrong codes until the account is throttled.
  std::optional<TwoFactorState> last;
  // Only the last of the five answers is kept, so the test does not fix at which wrong code the
  // throttling begins.
  for (int i = 0; i < 5; ++i) last = state_of(sign_in("bernd", "passwort2", "999999"));
  EXPECT_EQ(last, TwoFactorState::plain(Kind::throttled));
}

TEST_F(SignIn, RetriesServerFailuresLikeTheEngine) {
  // Two failures and then the real answer make three requests with two waits between them.
  server_->script_fault(
      "auth_login", {{"action", "auth_login"}, {"kind", "status"}, {"status", 503}, {"times", 2}});
  auto result = sign_in("anna", "passwort1");
  ASSERT_TRUE(result.ok()) << result.error().display();
  EXPECT_EQ(server_->requests_for("auth_login").size(), 3u);
  EXPECT_EQ(probe_.waits->size(), 2u);

  server_->clear_requests();
  // Four failures use up all the attempts, so the error is returned. They also use up the script,
  // which leaves the next sign-in to the envelope below.
  server_->script_fault(
      "auth_login", {{"action", "auth_login"}, {"kind", "status"}, {"status", 503}, {"times", 4}});
  result = sign_in("anna", "passwort1");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind(), ApiError::Kind::Server);
  EXPECT_EQ(server_->requests_for("auth_login").size(), 4u);

  // The envelope reports success but its data has no token, so the reply must be refused as
  // unreadable instead of giving an empty token.
  server_->script_fault("auth_login", {{"action", "auth_login"},
                                       {"kind", "envelope"},
                                       {"success", true},
                                       {"data", {{"expires_at", "2027-01-01"}}}});
  result = sign_in("anna", "passwort1");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind(), ApiError::Kind::Decoding);
}

// A 307 or 308 would re-send the form (password, one-time code) or the device token: a request
// with a body follows no redirect to another port or host, and that server receives nothing.
TEST_F(SignIn, BodiesNeverFollowARedirectToAnotherOrigin) {
  struct Call {
    const char* action;
    std::function<bool(const ApiClient&)> run;  // true on success
  };
  // A client with a valid token for push_register. The auth_login entry ignores the client passed
  // to it and goes through sign_in, which uses the fixture's own.
  const ApiClient signed_in =
      ApiClient::with_token(server_->base_url(), server_->issue_token(), probe_.pacing);
  const std::vector<Call> calls = {
      {"auth_login", [&](const ApiClient&) { return sign_in("anna", "passwort1", "123456").ok(); }},
      {"push_register", [&](const ApiClient&) {
         return signed_in.push_register("geraete-token", "apns", std::nullopt, std::nullopt).ok();
       }}};
  const std::string port = std::to_string(server_->port());
  // The address as the client was given it. The name localhost leads to the same machine, yet
  // counts as another host.
  const std::string home_host = "127.0.0.1:" + port;
  for (const auto& call : calls) {
    for (const int status : {307, 308}) {
      // The second location keeps the port and changes just the host name. A request that followed
      // it could arrive at the same listener, so the Host header is what would give it away.
      for (const std::string& location :
           std::vector<std::string>{"{alt}", "http://localhost:" + port + "{self}"}) {
        const std::string what =
            std::string(call.action) + " " + std::to_string(status) + " " + location;
        server_->clear_requests();
        server_->script_fault(call.action, {{"action", call.action},
                                            {"kind", "redirect"},
                                            {"status", status},
                                            {"location", location},
                                            {"times", -1}});
        EXPECT_FALSE(call.run(signed_in)) << what;
        // Removes the redirect so that the next round starts with its own script alone.
        server_->clear_faults();
        // Takes the requests of every action, so one that arrived under another target is checked
        // too.
        const auto log = server_->requests();
        // Without this the loop below would pass on an empty log and prove nothing.
        EXPECT_FALSE(log.empty()) << what;
        for (const auto& request : log) {
          EXPECT_EQ(request.listener, "main") << what;
          EXPECT_EQ(request.header("Host"), home_host) << what;
        }
      }
    }
  }
}

}  // namespace
}  // namespace varnel::net

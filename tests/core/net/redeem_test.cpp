#include "pairing/redeem.h"

#include <gtest/gtest.h>

#include "net/api_client.h"
#include "net/root_certs.h"
#include "net_test_support.h"
#include "pairing/pairing_uri.h"
#include "testing/fake_server_suite.h"

namespace varnel::pairing {
namespace {

using net::ApiError;
using testing::FakeServer;

// Over TLS: needs the test authority hook (VARNEL_TEST_HOOKS) to trust the fake server's CA.
#ifdef VARNEL_TEST_HOOKS
class Redeem : public varnel::testing::FakeServerSuite {
 protected:
  static void SetUpTestSuite() {
    start_server({.tls = true});
    net::add_test_root_pem(server_->ca_pem());
  }
  // A pairing link from the server, read like the user's pasted text.
  static PairingUri link(nlohmann::json options = nlohmann::json::object()) {
    const auto made = server_->control_post("/__control/pairing", options);
    auto uri = crypto::parse_pairing_uri(made["link"].get<std::string>());
    if (!uri) throw std::runtime_error("unreadable pairing link");
    return *uri;
  }
  static net::ApiResult<PairOutcome> redeem(const PairingUri& uri) {
    return redeem_pairing(uri.host, uri.pairing_id, uri.server_public_key, "Test PC", "linux");
  }
};

TEST_F(Redeem, YieldsTheDecryptedTokenOverTls) {
  for (const char* form : {"uncompressed", "compressed", "raw64"}) {
    server_->clear_requests();
    const auto uri = link({{"key_form", form}, {"padded", true}});
    auto outcome = redeem(uri);
    ASSERT_TRUE(outcome.ok()) << form << ": " << outcome.error().display();
    EXPECT_EQ(outcome->base_url, "https://" + uri.host);
    EXPECT_EQ(outcome->user_name, "Anna Alt");
    EXPECT_TRUE(outcome->token_id.has_value());
    EXPECT_TRUE(outcome->expires_at.has_value());

    const auto log = server_->requests_for("pair");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].target, "/mod-api/support-external/pair");
    EXPECT_EQ(log[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(log[0].header("Content-Type"), "application/json");
    const auto body = log[0].json_body();
    EXPECT_EQ(body["pairing_id"], uri.pairing_id);
    EXPECT_EQ(body["client_public_key"].get<std::string>().size(), 87u);
    EXPECT_TRUE(log[0].body.starts_with(R"({"client_public_key":")"));
    EXPECT_TRUE(log[0].body.ends_with(R"(","device_name":"Test PC","pairing_id":")" +
                                      uri.pairing_id + R"(","platform":"linux"})"));

    // The decrypted token signs the agent in.
    const auto me = net::ApiClient::with_token(outcome->base_url, outcome->token).me();
    ASSERT_TRUE(me.ok()) << me.error().display();
    EXPECT_EQ(me->user.id, 1);
  }
}

TEST_F(Redeem, FailuresMapToApiErrorsWithoutRetry) {
  struct Case {
    nlohmann::json reply;
    ApiError expected;
  };
  const Case cases[] = {
      {{{"set", {{"success", false}}}, {"omit", nlohmann::json::array({"error"})}},
       ApiError::Server{"Pairing fehlgeschlagen"}},
      {{{"set", {{"success", false}, {"error", ""}}}}, ApiError::Server{""}},
      {{{"omit", nlohmann::json::array({"tag"})}},
       ApiError::Decoding{"Pair-Antwort unvollständig"}},
      {{{"tamper", "ciphertext"}}, ApiError::Decoding{"decryption failed"}},
      {{{"tamper", "nonce"}}, ApiError::Decoding{"decryption failed"}},
      {{{"set", {{"nonce", "AAAA"}}}}, ApiError::Decoding{"invalid encrypted payload"}},
  };
  for (const auto& c : cases) {
    auto outcome = redeem(link({{"reply", c.reply}}));
    ASSERT_FALSE(outcome.ok()) << c.reply.dump();
    EXPECT_EQ(outcome.error(), c.expected) << c.reply.dump() << " " << outcome.error().display();
  }

  // An unknown pairing id is a 404, a used one a 409; a 503 is not repeated.
  auto uri = link();
  uri.pairing_id.assign(64, 'a');
  EXPECT_EQ(redeem(uri).error(), ApiError(ApiError::NotFound{"Pairing-Code unbekannt"}));
  uri = link();
  ASSERT_TRUE(redeem(uri).ok());
  EXPECT_EQ(redeem(uri).error(), ApiError(ApiError::Conflict{"Pairing-Code bereits verwendet"}));
  server_->clear_requests();
  server_->script_fault("pair", {{"action", "pair"}, {"kind", "status"}, {"status", 503}});
  EXPECT_EQ(redeem(link()).error().kind(), ApiError::Kind::Server);
  EXPECT_EQ(server_->requests_for("pair").size(), 1u);
}

TEST_F(Redeem, RefusesHostsThatCouldSendTheRequestElsewhere) {
  const auto uri = link();
  for (const char* host : {"127.0.0.1:1@evil.test", "127.0.0.1/x", "a b", ""}) {
    auto outcome = redeem_pairing(host, uri.pairing_id, uri.server_public_key, "PC", "linux");
    ASSERT_FALSE(outcome.ok()) << host;
    EXPECT_EQ(outcome.error().kind(), ApiError::Kind::Network) << host;
  }
  EXPECT_TRUE(server_->requests_for("pair").empty());
}

// The pairing id must not follow a 307 or 308 to another port or host.
TEST_F(Redeem, PairingIdNeverFollowsARedirectToAnotherOrigin) {
  const std::string port = std::to_string(server_->port());
  for (const int status : {307, 308}) {
    for (const std::string& location :
         std::vector<std::string>{"{alt}", "https://localhost:" + port + "{self}"}) {
      const std::string what = std::to_string(status) + " " + location;
      server_->clear_requests();
      server_->script_fault("pair", {{"action", "pair"},
                                     {"kind", "redirect"},
                                     {"status", status},
                                     {"location", location},
                                     {"times", -1}});
      auto outcome = redeem(link());
      server_->clear_faults();
      ASSERT_FALSE(outcome.ok()) << what;
      EXPECT_EQ(outcome.error().kind(), ApiError::Kind::Network) << what;
      const auto log = server_->requests_for("pair");
      EXPECT_EQ(log.size(), 1u) << what;
      for (const auto& request : log) {
        EXPECT_EQ(request.listener, "main") << what;
        EXPECT_EQ(request.header("Host"), "127.0.0.1:" + port) << what;
      }
    }
  }
}
#endif  // VARNEL_TEST_HOOKS

TEST(RedeemPlain, ATransportFailureIsNetworkAfterOneAttempt) {
  const auto host = "127.0.0.1:" + std::to_string(net::test::closed_port());
  auto outcome = redeem_pairing(host, std::string(64, 'a'), "AAAA", "PC", "linux");
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().kind(), ApiError::Kind::Network);
}

}  // namespace
}  // namespace varnel::pairing

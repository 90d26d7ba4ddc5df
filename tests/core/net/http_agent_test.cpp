#include "net/http_agent.h"

#include <gtest/gtest.h>

#include "net/root_certs.h"
#include "net_test_support.h"
#include "testing/fake_server_suite.h"

namespace varnel::net {
namespace {

TEST(HttpAgent, UnusableRequestsFailBeforeAnyTraffic) {
  HttpAgent agent;
  const std::string port = std::to_string(test::closed_port());
  const HttpRequest requests[] = {
      {HttpMethod::Get, "", {}, {}},
      {HttpMethod::Get, "/api.php?mod=x", {}, {}},
      {HttpMethod::Get, "example.org/api.php", {}, {}},
      {HttpMethod::Get, "ftp://127.0.0.1:" + port + "/", {}, {}},
      {HttpMethod::Get,
       "http://127.0.0.1:" + port + "/",
       {{"Authorization", "Bearer a\r\nX: y"}},
       {}},
      {HttpMethod::Get, "http://127.0.0.1:" + port + "/", {}, {}},
  };
  for (const auto& request : requests) {
    const auto outcome = agent.send(request);
    ASSERT_TRUE(std::holds_alternative<TransportError>(outcome)) << request.url;
    EXPECT_FALSE(std::get<TransportError>(outcome).message.empty());
  }
}

TEST(HttpResponse, FindsHeadersWithoutRegardToCase) {
  HttpResponse response;
  response.headers = {{"content-type", "a"}, {"Content-Type", "b"}};
  EXPECT_EQ(response.header("CONTENT-TYPE"), "a");
  EXPECT_EQ(response.header("Retry-After"), std::nullopt);
}

using testing::FakeServer;

// Requests of the "me" action against a fake server, with a bearer token.
class AgentOnServer : public varnel::testing::FakeServerSuite {
 protected:
  void SetUp() override {
    FakeServerSuite::SetUp();
    token_ = server_->issue_token();
    server_->clear_requests();
  }
  HttpOutcome me(HttpMethod method = HttpMethod::Get) const {
    HttpRequest request{method,
                        server_->base_url() + "/api.php?mod=support-external/me&area=frontend",
                        {{"Authorization", "Bearer " + token_}},
                        std::nullopt};
    return agent_.send(request);
  }
  void fault(nlohmann::json fault) const {
    fault["action"] = "me";
    server_->script_fault("me", fault);
  }

  std::string token_;
  HttpAgent agent_;
};

TEST_F(AgentOnServer, ARedirectToAnotherPortDoesNotCarryTheToken) {
  fault({{"kind", "redirect"}, {"status", 302}, {"location", "{self}"}});
  fault({{"kind", "redirect"}, {"status", 307}, {"location", "{alt}"}});
  const auto outcome = me();
  ASSERT_TRUE(std::holds_alternative<HttpResponse>(outcome));
  // The other port does not know the caller.
  EXPECT_EQ(std::get<HttpResponse>(outcome).status, 401);

  const auto log = server_->requests_for("me");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].header("Authorization"), "Bearer " + token_);
  EXPECT_EQ(log[1].listener, "main");  // same origin: the token stays
  EXPECT_EQ(log[1].header("Authorization"), "Bearer " + token_);
  EXPECT_EQ(log[2].listener, "alt");
  EXPECT_EQ(log[2].header("Authorization"), std::nullopt);
}

TEST_F(AgentOnServer, RedirectsChangeMethodAsBrowsersDo) {
  struct Case {
    int status;
    std::string method_after;
  };
  for (const auto& c : {Case{301, "GET"}, Case{302, "GET"}, Case{303, "GET"}, Case{307, "POST"},
                        Case{308, "POST"}}) {
    server_->clear_requests();
    fault({{"kind", "redirect"}, {"status", c.status}, {"location", "{self}"}});
    (void)me(HttpMethod::Post);
    const auto log = server_->requests_for("me");
    ASSERT_EQ(log.size(), 2u) << c.status;
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[1].method, c.method_after) << c.status;
  }
}

TEST_F(AgentOnServer, RedirectChainsAreBounded) {
  fault({{"kind", "redirect"}, {"location", "{self}"}, {"times", -1}});
  const auto outcome = me();
  server_->clear_faults();
  EXPECT_TRUE(std::holds_alternative<TransportError>(outcome));
  EXPECT_EQ(server_->requests_for("me").size(), 6u);  // the request and five redirects
}

TEST_F(AgentOnServer, BodiesAreLimitedAfterDecoding) {
  fault({{"kind", "oversized"}, {"size", 10485760}});
  auto outcome = me();
  ASSERT_TRUE(std::holds_alternative<HttpResponse>(outcome));
  EXPECT_EQ(std::get<HttpResponse>(outcome).body.size(), 10485760u);
  EXPECT_FALSE(std::get<HttpResponse>(outcome).body_error);

  for (const bool chunked : {false, true}) {
    fault({{"kind", "oversized"}, {"size", 10485761}, {"chunked", chunked}});
    outcome = me();
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(outcome));
    const auto& response = std::get<HttpResponse>(outcome);
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.body_error.has_value());
  }

  // A gzip body is handed over decoded.
  fault({{"kind", "raw"},
         {"body_b64",
          "H4sIAAAAAAACA6tWKi5NTk4tLlayUigpKk3VUVBKSSxJBPKqlQoSk7NTU4BMpaxEpdpaAOEm81ArAAAA"},
         {"content_type", "application/json"},
         {"headers", {{"Content-Encoding", "gzip"}}}});
  outcome = me();
  ASSERT_TRUE(std::holds_alternative<HttpResponse>(outcome));
  EXPECT_EQ(std::get<HttpResponse>(outcome).body, R"({"success": true, "data": {"packed": "ja"}})");
  EXPECT_NE(server_->requests_for("me").back().header("Accept-Encoding"), std::nullopt);
}

// Needs the test authority hook (VARNEL_TEST_HOOKS) to trust the fake server's CA.
#ifdef VARNEL_TEST_HOOKS
TEST(AgentOverTls, TrustsOnlyTheBuiltInRootsAndTheTestAuthority) {
  FakeServer server({.tls = true});
  const std::string url = server.base_url() + "/api.php?mod=support-external/theme&area=frontend";
  const HttpRequest theme{HttpMethod::Get, url, {}, std::nullopt};

  const auto refused = HttpAgent().send(theme);
  ASSERT_TRUE(std::holds_alternative<TransportError>(refused));
  EXPECT_TRUE(server.requests_for("theme").empty());

  add_test_root_pem(server.ca_pem());
  HttpAgent agent;
  const auto accepted = agent.send(theme);
  ASSERT_TRUE(std::holds_alternative<HttpResponse>(accepted))
      << std::get<TransportError>(accepted).message;
  EXPECT_EQ(std::get<HttpResponse>(accepted).status, 200);

  // From https the agent never follows a redirect to plain http.
  std::string plain_alt = server.alt_base_url();
  plain_alt.replace(0, 5, "http");
  server.script_fault("theme", {{"action", "theme"},
                                {"kind", "redirect"},
                                {"location", plain_alt + "/api.php?mod=support-external/theme"}});
  server.clear_requests();
  const auto downgraded = agent.send(theme);
  ASSERT_TRUE(std::holds_alternative<TransportError>(downgraded));
  EXPECT_EQ(server.requests_for("theme").size(), 1u);
}

// Trusting the server's authority is not enough: the name, the validity period and the
// signature of the server's certificate are checked too.
TEST(AgentOverTls, RefusesWrongNameExpiredAndSelfSignedCertificates) {
  const std::vector<std::string> refused[] = {
      {"--cert-host", "other.test"}, {"--cert-kind", "expired"}, {"--cert-kind", "self-signed"}};
  for (const auto& args : refused) {
    FakeServer server({.tls = true, .extra_args = args});
    add_test_root_pem(server.ca_pem());
    const HttpRequest theme{HttpMethod::Get,
                            server.base_url() + "/api.php?mod=support-external/theme&area=frontend",
                            {},
                            std::nullopt};
    const auto outcome = HttpAgent().send(theme);
    ASSERT_TRUE(std::holds_alternative<TransportError>(outcome)) << args[1];
    EXPECT_TRUE(server.requests_for("theme").empty()) << args[1];
  }
}
#endif  // VARNEL_TEST_HOOKS

}  // namespace
}  // namespace varnel::net

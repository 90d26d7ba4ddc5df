/*
 * Checks the rules that apply to a request whatever the action: which failures are repeated and
 * with what waits, how a status or an unreadable body becomes an error, and which headers go out.
 * The tests script faults for the "me" action, call it through the generic JSON method and compare
 * the result, the number of requests received and the waits recorded by the probe. Client and
 * envelope failures end after one request, while server and transport failures get up to four
 * attempts.
 */
#include <gtest/gtest.h>

#include "net/api_client.h"
#include "net_test_support.h"
#include "testing/fake_server_suite.h"

namespace varnel::net {
namespace {

using std::chrono::milliseconds;
using testing::FakeServer;

class Engine : public varnel::testing::FakeServerSuite {
 protected:
  void SetUp() override {
    FakeServerSuite::SetUp();
    // Issued after the base class has set up the server. The log is cleared afterwards so that a
    // test counts only its own requests.
    token_ = server_->issue_token();
    server_->clear_requests();
  }

  ApiClient client(std::optional<std::string> token) const {
    return ApiClient::with_token(server_->base_url(), std::move(token), probe_.pacing);
  }
  ApiResult<nlohmann::json> me(const ApiClient& c) const {
    // Returns the data as raw JSON, so the typed reading of a profile plays no part. The last
    // argument asks for the bearer header.
    return c.call_value_in_module(kSupportModule, HttpMethod::Get, "me", {}, std::nullopt, true);
  }
  void fault(nlohmann::json fault) const {
    server_->script_fault(fault["action"].get<std::string>(), fault);
  }

  std::string token_;
  test::RecordedPacing probe_{1003};  // jitter 1003 mod 250 = 3 ms
};

TEST_F(Engine, ServerFailuresAreTriedFourTimesWithGrowingWaits) {
  fault({{"action", "me"}, {"kind", "status"}, {"status", 503}, {"times", 4}, {"body", "busy"}});
  auto result = me(client(token_));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), ApiError(ApiError::Server{"Server-Fehler (503)"}));
  EXPECT_EQ(result.error().display(), "Server-Fehler (503)");
  EXPECT_EQ(server_->requests_for("me").size(), 4u);
  // Four attempts have three waits between them. The base doubles from 500 to 1000 to 2000 ms, and
  // each wait gets the 3 ms of jitter.
  EXPECT_EQ(*probe_.waits,
            (std::vector{milliseconds(503), milliseconds(1003), milliseconds(2003)}));
}

TEST_F(Engine, TheLastServerFailureGivesItsErrorText) {
  // The two scripts are served in turn: three plain failures, then a 502 with its own text on the
  // fourth and last attempt. That text is the one reported.
  fault({{"action", "me"}, {"kind", "status"}, {"status", 500}, {"times", 3}, {"body", "x"}});
  fault({{"action", "me"}, {"kind", "status"}, {"status", 502}, {"error", "Wartung"}});
  auto result = me(client(token_));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), ApiError(ApiError::Server{"Wartung"}));
}

TEST_F(Engine, AServerFailureThenSuccessReturnsTheData) {
  fault({{"action", "me"}, {"kind", "status"}, {"status", 503}});
  auto result = me(client(token_));
  ASSERT_TRUE(result.ok()) << result.error().display();
  EXPECT_TRUE(result->contains("user"));
  EXPECT_EQ(server_->requests_for("me").size(), 2u);
  EXPECT_EQ(probe_.waits->size(), 1u);
}

TEST_F(Engine, TransportFailuresAreTriedFourTimes) {
  // Nothing listens on this port, so the failure comes before any HTTP status.
  const auto c = ApiClient::with_token("http://127.0.0.1:" + std::to_string(test::closed_port()),
                                       token_, probe_.pacing);
  auto result = me(c);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind(), ApiError::Kind::Network);
  EXPECT_TRUE(result.error().display().starts_with("Netzwerkfehler: "));
  EXPECT_EQ(probe_.waits->size(), 3u);

  // A base URL of slashes only leaves an unusable URL: the same four attempts.
  probe_.waits->clear();
  auto unusable = me(ApiClient::with_token("///", token_, probe_.pacing));
  ASSERT_FALSE(unusable.ok());
  EXPECT_EQ(unusable.error().kind(), ApiError::Kind::Network);
  EXPECT_EQ(probe_.waits->size(), 3u);
}

TEST_F(Engine, ClientFailuresAndEnvelopeFailuresAreNeverRetried) {
  struct Case {
    nlohmann::json fault;
    ApiError expected;
  };
  // A retry time is read despite the spaces around it. An empty error text that is present is
  // kept, as with 403, while a body without one gives the default, as with 404 and 418. A
  // "success" of "yes" does not count as success, so the envelope's error text is reported.
  const Case cases[] = {
      {{{"kind", "status"}, {"status", 429}, {"retry_after", " 30 "}}, ApiError::RateLimited{30}},
      {{{"kind", "status"}, {"status", 401}}, ApiError::Unauthorized{}},
      {{{"kind", "status"}, {"status", 403}, {"error", ""}}, ApiError::Forbidden{""}},
      {{{"kind", "status"}, {"status", 404}, {"body", "<html>"}}, ApiError::NotFound{}},
      {{{"kind", "status"}, {"status", 409}, {"error", "belegt"}}, ApiError::Conflict{"belegt"}},
      {{{"kind", "status"}, {"status", 418}, {"json", {{"ok", false}}}},
       ApiError::Server{"Server-Fehler (418)"}},
      {{{"kind", "envelope"}, {"success", false}}, ApiError::Server{"Unbekannter Fehler"}},
      {{{"kind", "envelope"}, {"success", "yes"}, {"error", "nein"}}, ApiError::Server{"nein"}},
  };
  for (const auto& c : cases) {
    server_->clear_requests();
    // The cases are const, so the action is added to a copy.
    auto f = c.fault;
    f["action"] = "me";
    fault(f);
    auto result = me(client(token_));
    ASSERT_FALSE(result.ok()) << f.dump();
    EXPECT_EQ(result.error(), c.expected) << f.dump();
    EXPECT_EQ(server_->requests_for("me").size(), 1u) << f.dump();
  }
  // Checked once after the loop, so it covers the waits of all the cases.
  EXPECT_TRUE(probe_.waits->empty());
}

TEST_F(Engine, UnreadableSuccessBodiesFailWithoutRetry) {
  struct Case {
    nlohmann::json fault;
    ApiError::Kind kind;
  };
  // The size is one byte over the limit of 10 * 1024 * 1024. A chunked reply announces no length,
  // so there the limit can only be noticed while reading. A body that is cut off is a network
  // error; one that arrives whole but is not JSON is a decoding error.
  const Case cases[] = {
      {{{"kind", "oversized"}, {"size", 10485761}}, ApiError::Kind::Network},
      {{{"kind", "oversized"}, {"size", 10485761}, {"chunked", true}}, ApiError::Kind::Network},
      {{{"kind", "truncated"}}, ApiError::Kind::Network},
      {{{"kind", "raw"}, {"body", ""}}, ApiError::Kind::Decoding},
      {{{"kind", "raw"}, {"body", "<html>"}}, ApiError::Kind::Decoding},
  };
  for (const auto& c : cases) {
    server_->clear_requests();
    auto f = c.fault;
    f["action"] = "me";
    fault(f);
    auto result = me(client(token_));
    ASSERT_FALSE(result.ok()) << f.dump();
    EXPECT_EQ(result.error().kind(), c.kind) << f.dump() << " " << result.error().display();
    EXPECT_EQ(server_->requests_for("me").size(), 1u) << f.dump();
  }
  EXPECT_TRUE(probe_.waits->empty());
}

TEST_F(Engine, ABodyOfExactlyTheLimitIsRead) {
  fault({{"action", "me"}, {"kind", "oversized"}, {"size", 10485760}});
  auto result = me(client(token_));
  ASSERT_TRUE(result.ok()) << result.error().display();
  // The limit counts the whole body: the string is 26 bytes shorter, which is the JSON around it.
  EXPECT_EQ(result->get<std::string>().size(), 10485760u - 26u);
}

TEST_F(Engine, BearerHeaderFollowsTokenAndFlag) {
  (void)me(client(token_));
  (void)client(token_).call_value_in_module(kSupportModule, HttpMethod::Get, "me", {}, std::nullopt,
                                            false);
  (void)me(client(std::nullopt));
  (void)me(client(""));
  // The four calls in order: a token with the flag set, the same token with the flag off, no
  // token, and an empty token.
  const auto log = server_->requests_for("me");
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].header("Authorization"), "Bearer " + token_);
  EXPECT_EQ(log[1].header("Authorization"), std::nullopt);
  EXPECT_EQ(log[2].header("Authorization"), std::nullopt);
  // An empty token still counts as a token, so the header is sent with nothing after the space.
  EXPECT_EQ(log[3].header("Authorization"), "Bearer ");
  for (const auto& request : log) {
    EXPECT_EQ(request.header("User-Agent"), std::nullopt);
    EXPECT_EQ(request.header("Accept"), std::nullopt);
    EXPECT_EQ(request.header("Content-Type"), std::nullopt);
  }
}

TEST_F(Engine, TrailingSlashesOfTheBaseUrlAreDropped) {
  const auto c = ApiClient::with_token(server_->base_url() + "///", token_, probe_.pacing);
  EXPECT_EQ(c.base_url(), server_->base_url());
  ASSERT_TRUE(me(c).ok());
  // A slash left over from the base URL would show up here as a double one.
  EXPECT_EQ(server_->requests_for("me").at(0).target,
            "/api.php?mod=support-external/me&area=frontend");
}

}  // namespace
}  // namespace varnel::net

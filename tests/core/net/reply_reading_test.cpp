#include "net/reply_reading.h"

#include <gtest/gtest.h>

namespace varnel::net {
namespace {

using login::TwoFactorState;

TEST(RetryAfter, ReadsOnlyPlainWholeSeconds) {
  struct Case {
    const char* value;
    std::optional<std::uint64_t> seconds;
  };
  const Case cases[] = {
      {" 30 ", 30},
      {"+7", 7},
      {"\t0\xC2\xA0", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"-5", std::nullopt},
      {"30s", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++3", std::nullopt},
      {"1 0", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_retry_after(c.value), c.seconds) << c.value;

  HttpResponse response;
  EXPECT_EQ(retry_after(response), std::nullopt);
  response.headers = {{"retry-after", " 12"}, {"Retry-After", "99"}};
  EXPECT_EQ(retry_after(response), 12u);
}

TEST(StatusError, MapsStatusAndMessage) {
  struct Case {
    const char* action;
    std::uint16_t status;
    const char* body;
    ApiError expected;
  };
  const Case cases[] = {
      {"me", 401, R"({"error":"expired"})", ApiError::Unauthorized{}},
      {"auth_login", 401, R"({"error":"Invalid credentials."})",
       ApiError::LoginFailed{"Invalid credentials."}},
      {"auth_login", 401, R"({"error":"x","details":{"totp_state":"unknown"}})",
       ApiError::LoginFailed{"x"}},
      {"auth_login", 401, "not json", ApiError::LoginFailed{}},
      {"auth_login", 401, R"({"details":{"totp_state":"throttled"}})",
       ApiError::TwoFactor{TwoFactorState::plain(TwoFactorState::Kind::throttled), {}}},
      {"auth_login", 401, R"({"error":"Code?","details":{"requires_2fa":true}})",
       ApiError::TwoFactor{TwoFactorState::required(false), "Code?"}},
      {"me", 403, R"({"error":""})", ApiError::Forbidden{""}},
      {"me", 403, "<html>", ApiError::Forbidden{}},
      {"me", 404, R"({"error":"weg"})", ApiError::NotFound{"weg"}},
      {"me", 409, R"({"error":7})", ApiError::Conflict{}},
      {"me", 429, R"({"error":"slow"})", ApiError::RateLimited{}},
      {"me", 418, R"({"success":false})", ApiError::Server{"Server-Fehler (418)"}},
      {"me", 503, R"({"error":" busy "})", ApiError::Server{" busy "}},
      {"me", 500, R"(["error"])", ApiError::Server{"Server-Fehler (500)"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(status_error(c.action, c.status, c.body, std::nullopt), c.expected)
        << c.action << " " << c.status << " " << c.body;

  EXPECT_EQ(status_error("me", 429, "", 30), ApiError(ApiError::RateLimited{30}));
}

TEST(ParseEnvelope, AcceptsOnlyTruthySuccess) {
  struct Case {
    const char* text;
    std::optional<nlohmann::json> data;
    std::optional<std::string> server_error;
  };
  const Case cases[] = {
      {R"({"success":"1","data":{"a":1}})", nlohmann::json{{"a", 1}}, {}},
      {R"({"success":true})", nlohmann::json(), {}},
      {R"({"success":"TRUE","data":[1]})", nlohmann::json::array({1}), {}},
      {R"({"success":1,"data":null})", nlohmann::json(), {}},
      {R"({"success":false})", {}, "Unbekannter Fehler"},
      {R"({"success":"yes","error":"nein"})", {}, "nein"},
      {R"({"success":" 1","error":""})", {}, ""},
      {R"({"data":{}})", {}, "Unbekannter Fehler"},
      {R"([true])", {}, "Unbekannter Fehler"},
      {R"({"success":false,"error":{"m":1}})", {}, "Unbekannter Fehler"},
  };
  for (const auto& c : cases) {
    auto result = parse_envelope(c.text);
    if (c.data) {
      ASSERT_TRUE(result.ok()) << c.text;
      EXPECT_EQ(*result, *c.data) << c.text;
    } else {
      ASSERT_FALSE(result.ok()) << c.text;
      EXPECT_EQ(result.error(), ApiError(ApiError::Server{*c.server_error})) << c.text;
    }
  }
}

TEST(ParseEnvelope, TextThatIsNoJsonIsADecodingError) {
  for (const char* text : {"", "{", "<html></html>"}) {
    auto result = parse_envelope(text);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ApiError::Kind::Decoding) << text;
  }
}

TEST(BodyString, ReplacesInvalidUtf8AndReportsUnreadableBodies) {
  HttpResponse response;
  response.body = "ok \xFF\xC3";
  EXPECT_EQ(*body_string(response), "ok \xEF\xBF\xBD\xEF\xBF\xBD");
  response.body_error = "Antwort zu lang";
  EXPECT_EQ(body_string(response).error(), ApiError(ApiError::Network{"Antwort zu lang"}));
  EXPECT_EQ(body_text_or_empty(response), "");
}

}  // namespace
}  // namespace varnel::net

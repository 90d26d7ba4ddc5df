/*
 * Turns a received HttpResponse into what callers work with: text, an ApiError or the data of an
 * envelope. On the success path body_string yields the text, which parse_envelope can then unwrap.
 * On the failure path failure_response_error gathers the body text and the Retry-After seconds and
 * hands both to status_error, which picks the error kind from status and action. No state is kept
 * between calls.
 */
#include "net/reply_reading.h"

#include <charconv>

#include "json/decoders.h"
#include "json/value.h"
#include "net/text_codec.h"
#include "util/heap_release.h"
#include "varnel/login/two_factor.h"

namespace varnel::net {

ApiResult<std::string> body_string(const HttpResponse& response) {
  if (response.body_error) return ApiError(ApiError::Network{*response.body_error});
  return utf8_lossy(response.body);
}

// Consumes the response: on the valid UTF-8 path its body is moved out, so the caller must not
// read it afterwards.
ApiResult<std::string> body_string(HttpResponse&& response) {
  if (response.body_error) return ApiError(ApiError::Network{*response.body_error});
  util::note_load(response.body.size());
  if (!is_valid_utf8(response.body)) return utf8_lossy(response.body);
  std::string body = std::move(response.body);
  // A moved string keeps its old capacity, which may end right at the text. The reserve can then
  // move the bytes to a new block, so take views into the text only after this call.
  if (body.capacity() - body.size() < json::kFastReadPadding) {
    body.reserve(body.size() + json::kFastReadPadding);
  }
  return body;
}

std::string body_text_or_empty(const HttpResponse& response) {
  if (response.body_error) return {};
  return utf8_lossy(response.body);
}

std::optional<std::uint64_t> parse_retry_after(std::string_view value) {
  auto digits = json::trim_unicode_space(value);
  // Drops a single sign: "+30" gives 30, while "++30" fails in the digit loop and a lone "+" is
  // empty by the next line.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (const char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t seconds = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  // Digits alone can still overflow: 18446744073709551616 is one past the 64-bit maximum and gives
  // no value instead of a wrapped one.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return seconds;
}

std::optional<std::uint64_t> retry_after(const HttpResponse& response) {
  const auto value = response.header("Retry-After");
  if (!value) return std::nullopt;
  return parse_retry_after(*value);
}

ApiError status_error(std::string_view action, std::uint16_t status, std::string_view body,
                      std::optional<std::uint64_t> retry_after_seconds) {
  std::optional<std::string> message;
  // A body that is no JSON object, such as an HTML page, just leaves the message absent; the
  // status still decides the error.
  if (auto doc = json::parse(body); doc && doc->is_object()) {
    const auto it = doc->find("error");
    if (it != doc->end() && it->is_string()) message = it->get<std::string>();
  }
  switch (status) {
    case 401:
      if (action == "auth_login") {
        // A 401 on login may be a request for the second factor, so the body is tried as such a
        // state before the login counts as failed.
        if (auto state = login::parse_state_str(body, false))
          return ApiError::TwoFactor{std::move(*state), std::move(message)};
        return ApiError::LoginFailed{std::move(message)};
      }
      return ApiError::Unauthorized{};
    case 403:
      return ApiError::Forbidden{std::move(message)};
    case 404:
      return ApiError::NotFound{std::move(message)};
    case 409:
      return ApiError::Conflict{std::move(message)};
    case 429:
      return ApiError::RateLimited{retry_after_seconds};
    default:
      // With status 500, {"error":"x"} gives "x", and a body without that text gives
      // "Server-Fehler (500)".
      if (message) return ApiError::Server{std::move(*message)};
      return ApiError::Server{"Server-Fehler (" + std::to_string(status) + ")"};
  }
}

ApiError failure_response_error(std::string_view action, const HttpResponse& response) {
  // The temporary body string lives until status_error returns, which keeps its string_view valid.
  return status_error(action, static_cast<std::uint16_t>(response.status),
                      body_text_or_empty(response), retry_after(response));
}

ApiResult<nlohmann::json> parse_envelope(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return ApiError(ApiError::Decoding{std::move(doc).error()});
  json::Value& value = *doc;
  if (value.is_object()) {
    const auto success = value.find("success");
    // A missing "success", or one flex_bool can't read, counts as false and falls through to the
    // error text below.
    if (success != value.end() && json::flex_bool(*success).value_or(false)) {
      const auto data = value.find("data");
      if (data == value.end()) return nlohmann::json();
      return std::move(*data);
    }
    const auto error = value.find("error");
    if (error != value.end() && error->is_string())
      return ApiError(ApiError::Server{error->get<std::string>()});
  }
  return ApiError(ApiError::Server{"Unbekannter Fehler"});
}

}  // namespace varnel::net

// Reading server replies the same way everywhere: body text, Retry-After, status and envelope.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "json/fast_value.h"
#include "net/api_error.h"
#include "net/api_result.h"
#include "net/http_agent.h"

namespace varnel::net {

// The body of a success response as text (invalid UTF-8 replaced); a body that could not be
// read, or was longer than the limit, gives Network.
ApiResult<std::string> body_string(const HttpResponse& response);
// The same, taking the body over when it is valid UTF-8 already (no copy), with
// json::kFastReadPadding bytes of room after it for the reader.
ApiResult<std::string> body_string(HttpResponse&& response);

// The body of a failure response as text; an unreadable body counts as empty.
std::string body_text_or_empty(const HttpResponse& response);

// Whole seconds of the first "Retry-After" header: an optional "+" and digits, blanks around.
std::optional<std::uint64_t> retry_after(const HttpResponse& response);
std::optional<std::uint64_t> parse_retry_after(std::string_view value);

// The error for a failure status of the named action.
ApiError status_error(std::string_view action, std::uint16_t status, std::string_view body,
                      std::optional<std::uint64_t> retry_after_seconds);

// status_error for a failure response as received.
ApiError failure_response_error(std::string_view action, const HttpResponse& response);

// The data of a reply envelope whose "success" is true (null when it has no "data").
ApiResult<nlohmann::json> parse_envelope(std::string_view text);

// Reads a parsed envelope without a tree: true, with its "data" read into `out`, when "success"
// is true, "data" is a T and the whole text was read; false in every other case (each member
// given once: a repeated one is left to the tree as well). `out` starts default-constructed.
template <class T>
bool read_fast_envelope(json::FastDocument& doc, T& out) {
  const json::FastValue root = doc.root();
  if (!root.is_object()) return false;
  std::optional<bool> success;
  bool has_data = false;
  std::string unused;
  json::FastValue::Cursor cursor(root);
  json::FastKey key;
  std::string_view text;
  for (json::FastValue member; cursor.next(key, member);) {
    if (key.is("success")) {
      if (success) return false;
      success = json::flex_bool(member).value_or(false);
    } else if (key.is("data")) {
      // Read as it comes: it may stand before "success".
      if (has_data || !read_into(member, out, unused)) return false;
      has_data = true;
    } else if (!key.plain(text)) {
      return false;  // an escaped key might spell one of the two
    }
  }
  return success.value_or(false) && has_data && doc.complete();
}

}  // namespace varnel::net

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

// The "data" member of an envelope read without a tree, when "success" is true and "data" is
// present (the last of each when repeated); false in every other case.
bool fast_envelope_data(const json::FastValue& root, json::FastValue& data);

}  // namespace varnel::net

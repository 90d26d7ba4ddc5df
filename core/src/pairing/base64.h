// The two Base64 forms of the pairing exchange: standard with padding, URL-safe without.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::pairing {

// Standard alphabet with "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);
// Strict: standard alphabet, length a multiple of 4, at most two "=" at the end.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// URL-safe alphabet ("-" and "_"), no padding.
std::string base64url_encode(std::span<const std::uint8_t> bytes);
// URL-safe alphabet; trailing "=" are ignored, "+" and "/" refused.
std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text);

}  // namespace varnel::pairing

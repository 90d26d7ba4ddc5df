// Byte-level text helpers of the request engine: lossy UTF-8 and form encoding.
#pragma once

#include <string>
#include <string_view>

namespace varnel::net {

// The bytes as UTF-8 text; each maximal ill-formed subsequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 (then utf8_lossy would return them unchanged).
bool is_valid_utf8(std::string_view bytes);

// application/x-www-form-urlencoded serialisation of one name or value: ASCII letters, digits
// and "*-._" stay, a space becomes "+", every other byte is percent-encoded.
std::string form_encode(std::string_view text);

}  // namespace varnel::net

// Reading a pairing link ("vrnpair-support://host/pairing-id/server-key").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varnel::pairing {

struct PairingUri {
  std::string host;               // host name or address with optional port, as written
  std::string pairing_id;         // 64 hex digits
  std::string server_public_key;  // the rest of the link, checked only when used

  friend bool operator==(const PairingUri&, const PairingUri&) = default;
};

// True for a host name (international names allowed), an IPv4 address or a bracketed IPv6
// address, each with an optional port; false for anything that could change where a request
// goes (user info, path, query, fragment, backslash, blanks, control characters).
bool is_valid_pairing_host(std::string_view host);

namespace crypto {

// None for anything that is not a well-formed link.
std::optional<PairingUri> parse_pairing_uri(std::string_view text);

}  // namespace crypto
}  // namespace varnel::pairing

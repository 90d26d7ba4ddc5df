// Fuzzes the pairing link reader and the URL-safe Base64 reading of the server key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pairing/base64.h"
#include "pairing/pairing_uri.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto link = varnel::pairing::crypto::parse_pairing_uri(text);
  if (link) {
    if (!varnel::pairing::is_valid_pairing_host(link->host) || link->pairing_id.size() != 64 ||
        link->server_public_key.empty()) {
      std::abort();
    }
    (void)varnel::pairing::base64url_decode(link->server_public_key);
  }
  (void)varnel::pairing::is_valid_pairing_host(text);
  return 0;
}

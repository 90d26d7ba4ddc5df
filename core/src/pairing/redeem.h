// Redeeming a pairing link at its server: one HTTPS request, the token decrypted on arrival.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/api_result.h"

namespace varnel::pairing {

struct PairOutcome {
  std::string token;
  std::optional<std::string> expires_at;
  std::optional<std::int64_t> token_id;
  std::optional<std::string> user_name;
  std::string base_url;  // "https://" and the host as given

  bool operator==(const PairOutcome&) const = default;
};

// Sends a fresh public key with the pairing id to https://<host>/mod-api/support-external/pair
// (no bearer token, exactly one attempt) and decrypts the token of the reply with the matching
// private key, which never leaves this call. A host that is no plain host name or address with
// an optional port is refused before anything is sent.
net::ApiResult<PairOutcome> redeem_pairing(std::string_view host, std::string_view pairing_id,
                                           std::string_view server_public_key,
                                           std::string_view device_name, std::string_view platform);

}  // namespace varnel::pairing

// The pairing endpoint's reply record (the encrypted bearer token and its parts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/read.h"

namespace varnel::models {

// Reply body of a pairing redemption (no envelope). The three Base64 texts are not checked here.
struct PairRedeemResponse {
  bool success = false;
  std::optional<std::string> encrypted_token;
  std::optional<std::string> nonce;
  std::optional<std::string> tag;
  std::optional<std::int64_t> token_id;
  std::optional<std::string> expires_at;
  std::optional<std::string> user_name;
  std::optional<std::string> error;
  std::optional<std::int64_t> code;

  bool operator==(const PairRedeemResponse&) const = default;
};

template <class V>
bool read_into(const V& value, PairRedeemResponse& out, std::string& fault);

}  // namespace varnel::models

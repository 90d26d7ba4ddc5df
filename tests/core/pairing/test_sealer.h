// Test-side server half of the pairing exchange: seals a token for a device's public key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::testing {

struct SealedToken {
  std::vector<std::uint8_t> server_point;  // uncompressed SEC1
  std::vector<std::uint8_t> ciphertext;
  std::vector<std::uint8_t> nonce;
  std::vector<std::uint8_t> tag;
};

// Encrypts `plaintext` with a fresh server key for the device's uncompressed public point, the
// way a pairing server does: ECDH, HKDF-SHA256 (no salt, info "vrn-pairing-v1"), AES-256-GCM.
SealedToken seal_for_device(const std::vector<std::uint8_t>& device_point,
                            std::string_view plaintext);

}  // namespace varnel::testing

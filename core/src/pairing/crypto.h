// The device key pair and the decryption of the token a pairing server sends.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace varnel::pairing {

// A P-256 key pair made for one redemption. The private text is wiped when the pair is dropped.
struct PairingKeyPair {
  std::string private_key;  // the 32-byte secret scalar, big-endian, standard Base64 (44 chars)
  std::string public_key;   // uncompressed SEC1 point (65 bytes), URL-safe Base64 (87 chars)

  PairingKeyPair() = default;
  PairingKeyPair(const PairingKeyPair&) = default;
  PairingKeyPair(PairingKeyPair&&) = default;
  PairingKeyPair& operator=(const PairingKeyPair&) = default;
  PairingKeyPair& operator=(PairingKeyPair&&) = default;
  ~PairingKeyPair();
};

// Why a token could not be decrypted; checked in this order.
enum class PairingCryptoError {
  InvalidPrivateKey,        // "invalid private key"
  InvalidPeerPublicKey,     // "invalid peer public key"
  InvalidEncryptedPayload,  // "invalid encrypted payload": token, nonce or tag unusable
  DecryptionFailed,         // "decryption failed": authentication failed or the text is not UTF-8
};

std::string_view to_text(PairingCryptoError error);

// The decrypted token, or why there is none.
using TokenOrError = std::variant<std::string, PairingCryptoError>;

namespace crypto {

// A fresh key pair from the system random source. Throws std::runtime_error only when the
// cryptography library itself fails.
PairingKeyPair generate_pairing_keypair();

// ECDH of the device's private key with the server's key (URL-safe Base64 of 64 raw, 65
// uncompressed or 33 compressed bytes), HKDF-SHA256 without salt and info "vrn-pairing-v1" to an
// AES-256 key, then AES-256-GCM decryption of the token (URL-safe Base64 with or without
// padding; a 12-byte nonce and a 16-byte tag) with no associated data.
TokenOrError decrypt_pairing_token(std::string_view private_key, std::string_view server_public_key,
                                   std::string_view encrypted_token, std::string_view nonce,
                                   std::string_view tag);

}  // namespace crypto
}  // namespace varnel::pairing

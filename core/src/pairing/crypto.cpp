/*
 * Creates P-256 key pairs as Base64 text and opens tokens sealed for them, with OpenSSL doing the
 * cryptography. Decryption is a chain: both keys are parsed and checked, ecdh gives a shared
 * secret, hkdf_sha256 turns it into the AES key, and aes_256_gcm_open verifies and decrypts; a
 * failing step ends the chain with an error value. The helpers signal failure by null, false or
 * nullopt, whereas key generation throws. The shared secret and the AES key sit in SecretBytes,
 * which zeroes them on leaving scope.
 */
#include "pairing/crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <unicode/ustring.h>

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "pairing/base64.h"

namespace varnel::pairing {
namespace {

constexpr std::size_t kScalarSize = 32;
constexpr std::size_t kPointSize = 65;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::string_view kInfo = "vrn-pairing-v1";
constexpr const char* kGroup = "prime256v1";

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
// Zeroes the number before freeing it, because the BIGNUMs held here are private scalars.
struct BnClearFree {
  void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
struct ParamBldFree {
  void operator()(OSSL_PARAM_BLD* bld) const { OSSL_PARAM_BLD_free(bld); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
struct KdfFree {
  void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// A byte buffer that is overwritten with zeros when it goes away.
template <std::size_t N>
struct SecretBytes {
  std::array<std::uint8_t, N> bytes{};
  ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
  std::uint8_t* data() { return bytes.data(); }
};

// Overwrites the contents but keeps the size. A plain memset on a buffer about to be freed may be
// optimised away, OPENSSL_cleanse is not.
void wipe(std::vector<std::uint8_t>& bytes) {
  OPENSSL_cleanse(bytes.data(), bytes.size());
}

// Builds an EC key from what the caller pushed. The builder keeps only pointers to pushed numbers
// and buffers until OSSL_PARAM_BLD_to_param copies them, so the caller's data must still be alive
// here. The selection says whether a key pair or just a public key is imported.
Pkey key_from_params(OSSL_PARAM_BLD* bld, int selection) {
  const std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld));
  const PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0) return nullptr;
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(ctx.get(), &key, selection, params.get()) <= 0) return nullptr;
  return Pkey(key);
}

// Reads the scalar format that generate_pairing_keypair writes. Only the curve and the scalar are
// pushed, since this side's public point plays no part in ECDH.
Pkey private_key_from_text(std::string_view text) {
  auto scalar = base64_decode(text);
  if (!scalar) return nullptr;
  const bool right_size = scalar->size() == kScalarSize;
  const std::unique_ptr<BIGNUM, BnClearFree> bn(
      right_size ? BN_bin2bn(scalar->data(), static_cast<int>(kScalarSize), nullptr) : nullptr);
  // Wiped before the checks below, so a scalar of the wrong size is cleared as well.
  wipe(*scalar);
  if (!bn || BN_is_zero(bn.get())) return nullptr;

  const std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  if (!bld || !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, kGroup, 0) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, bn.get())) {
    return nullptr;
  }
  Pkey key = key_from_params(bld.get(), EVP_PKEY_KEYPAIR);
  if (!key) return nullptr;
  // The scalar must lie in [1, n - 1].
  const PkeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!check || EVP_PKEY_private_check(check.get()) != 1) return nullptr;
  return key;
}

Pkey peer_key_from_text(std::string_view text) {
  auto point = base64url_decode(text);
  if (!point) return nullptr;
  if (point->size() == kPointSize - 1) point->insert(point->begin(), 0x04);  // bare X and Y
  const bool uncompressed = point->size() == kPointSize && point->front() == 0x04;
  // A compressed point is X behind a prefix byte giving the parity of Y, 0x02 for even and 0x03
  // for odd.
  const bool compressed = point->size() == 33 && (point->front() == 0x02 || point->front() == 0x03);
  if (!uncompressed && !compressed) return nullptr;

  const std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  if (!bld || !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, kGroup, 0) ||
      !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point->data(),
                                        point->size())) {
    return nullptr;
  }
  Pkey key = key_from_params(bld.get(), EVP_PKEY_PUBLIC_KEY);
  if (!key) return nullptr;
  // On the curve and not the point at infinity.
  const PkeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!check || EVP_PKEY_public_check(check.get()) != 1) return nullptr;
  return key;
}

bool ecdh(EVP_PKEY* own, EVP_PKEY* peer, SecretBytes<kKeySize>& secret) {
  const PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr));
  // Goes in as the buffer's capacity and comes back as the bytes written; for P-256 the secret is
  // the 32-byte X coordinate of the shared point.
  std::size_t length = kKeySize;
  return ctx && EVP_PKEY_derive_init(ctx.get()) > 0 &&
         EVP_PKEY_derive_set_peer(ctx.get(), peer) > 0 &&
         EVP_PKEY_derive(ctx.get(), secret.data(), &length) > 0 && length == kKeySize;
}

bool hkdf_sha256(SecretBytes<kKeySize>& secret, SecretBytes<kKeySize>& key) {
  const std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  const std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
  if (!ctx) return false;
  // The parameter array only points at digest, info and the secret, so all three must outlive
  // EVP_KDF_derive. Digest and info are local copies because the constructors take non-const
  // pointers.
  char digest[] = "SHA256";
  std::string info(kInfo);
  // No salt parameter at all: HKDF then uses a zero-filled salt, while an empty one fails.
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, secret.data(), kKeySize),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
      OSSL_PARAM_construct_end(),
  };
  return EVP_KDF_derive(ctx.get(), key.data(), kKeySize, params) > 0;
}

// Nonce and tag lengths are not checked here: the caller must pass exactly 12 and 16 bytes. The
// tag is taken by value because it is handed on through a mutable pointer.
std::optional<std::vector<std::uint8_t>> aes_256_gcm_open(SecretBytes<kKeySize>& key,
                                                          const std::vector<std::uint8_t>& nonce,
                                                          const std::vector<std::uint8_t>& sealed,
                                                          std::vector<std::uint8_t> tag) {
  const std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  // The spare 16 bytes also keep the buffer non-empty when there is no ciphertext.
  std::vector<std::uint8_t> plain(sealed.size() + kTagSize);
  int length = 0;
  int final_length = 0;
  // The order matters: the cipher is chosen first, then the nonce length, and only then are key
  // and nonce set. The tag has to be in place before EVP_DecryptFinal_ex, which verifies it. The
  // chain stops at the first failing call.
  const bool ok =
      EVP_DecryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) > 0 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize),
                          nullptr) > 0 &&
      EVP_DecryptInit_ex2(ctx.get(), nullptr, key.data(), nonce.data(), nullptr) > 0 &&
      EVP_DecryptUpdate(ctx.get(), plain.data(), &length, sealed.data(),
                        static_cast<int>(sealed.size())) > 0 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) >
          0 &&
      EVP_DecryptFinal_ex(ctx.get(), plain.data() + length, &final_length) > 0;
  if (!ok) {
    // EVP_DecryptUpdate may already have written plaintext that failed authentication, so it must
    // not get out.
    wipe(plain);
    return std::nullopt;
  }
  // GCM adds no padding, so the plaintext is as long as the ciphertext and the resize drops the
  // spare bytes.
  plain.resize(static_cast<std::size_t>(length + final_length));
  return plain;
}

bool is_utf8(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  // A dry run without an output buffer: well-formed, non-empty text reports an overflow because it
  // needs room, empty text succeeds, and a malformed sequence gives a different error.
  u_strFromUTF8(nullptr, 0, &units, reinterpret_cast<const char*>(bytes.data()),
                static_cast<int32_t>(bytes.size()), &status);
  return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

}  // namespace

PairingKeyPair::~PairingKeyPair() {
  OPENSSL_cleanse(private_key.data(), private_key.size());
}

std::string_view to_text(PairingCryptoError error) {
  switch (error) {
    case PairingCryptoError::InvalidPrivateKey:
      return "invalid private key";
    case PairingCryptoError::InvalidPeerPublicKey:
      return "invalid peer public key";
    case PairingCryptoError::InvalidEncryptedPayload:
      return "invalid encrypted payload";
    case PairingCryptoError::DecryptionFailed:
      return "decryption failed";
  }
  // Reached only by a value outside the enumerators.
  return "decryption failed";
}

namespace crypto {

PairingKeyPair generate_pairing_keypair() {
  const Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) throw std::runtime_error("P-256 key generation failed");

  BIGNUM* raw_scalar = nullptr;
  // Given a null pointer, OpenSSL allocates the number and leaves it to the caller to free, hence
  // the owning pointer right after.
  if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw_scalar) <= 0) {
    throw std::runtime_error("P-256 private key unreadable");
  }
  const std::unique_ptr<BIGNUM, BnClearFree> scalar(raw_scalar);
  SecretBytes<kScalarSize> scalar_bytes;
  // Padding to 32 bytes keeps leading zeros. A scalar below 2^248 would otherwise come out as 31
  // bytes or fewer, a size private_key_from_text refuses.
  if (BN_bn2binpad(scalar.get(), scalar_bytes.data(), static_cast<int>(kScalarSize)) < 0) {
    throw std::runtime_error("P-256 private key unreadable");
  }

  std::array<std::uint8_t, kPointSize> point{};
  std::size_t point_size = 0;
  // An uncompressed point is 0x04 followed by X and Y of 32 bytes each: 1 + 32 + 32 = 65.
  if (EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point.data(),
                                      point.size(), &point_size) <= 0 ||
      point_size != kPointSize || point[0] != 0x04) {
    throw std::runtime_error("P-256 public key unreadable");
  }

  PairingKeyPair pair;
  pair.private_key = base64_encode(scalar_bytes.bytes);
  pair.public_key = base64url_encode(point);
  return pair;
}

TokenOrError decrypt_pairing_token(std::string_view private_key, std::string_view server_public_key,
                                   std::string_view encrypted_token, std::string_view nonce,
                                   std::string_view tag) {
  const Pkey own = private_key_from_text(private_key);
  if (!own) return PairingCryptoError::InvalidPrivateKey;
  const Pkey peer = peer_key_from_text(server_public_key);
  if (!peer) return PairingCryptoError::InvalidPeerPublicKey;

  SecretBytes<kKeySize> shared;
  if (!ecdh(own.get(), peer.get(), shared)) return PairingCryptoError::InvalidPeerPublicKey;
  SecretBytes<kKeySize> aes_key;
  const bool derived = hkdf_sha256(shared, aes_key);
  // Once the AES key exists the shared secret has no further use, so it is cleared now rather than
  // at the end of the scope.
  OPENSSL_cleanse(shared.data(), kKeySize);
  if (!derived) return PairingCryptoError::DecryptionFailed;

  const auto sealed = base64url_decode(encrypted_token);
  const auto nonce_bytes = base64url_decode(nonce);
  auto tag_bytes = base64url_decode(tag);
  // OpenSSL takes lengths as int; capping the ciphertext at half of INT_MAX keeps the cast and the
  // sum of lengths in aes_256_gcm_open in range.
  if (!sealed || !nonce_bytes || !tag_bytes || nonce_bytes->size() != kNonceSize ||
      tag_bytes->size() != kTagSize || sealed->size() > static_cast<std::size_t>(INT_MAX / 2)) {
    return PairingCryptoError::InvalidEncryptedPayload;
  }

  auto plain = aes_256_gcm_open(aes_key, *nonce_bytes, *sealed, std::move(*tag_bytes));
  if (!plain) return PairingCryptoError::DecryptionFailed;
  if (!is_utf8(*plain)) {
    wipe(*plain);
    return PairingCryptoError::DecryptionFailed;
  }
  // A vector does not clear itself, so the plaintext is wiped once it has been copied into the
  // token.
  std::string token(plain->begin(), plain->end());
  wipe(*plain);
  return token;
}

}  // namespace crypto
}  // namespace varnel::pairing

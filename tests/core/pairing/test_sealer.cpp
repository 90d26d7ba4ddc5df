/*
 * Plays the server in the pairing tests with OpenSSL alone, independent of the code under test. A
 * fresh P-256 key and the device's point give a shared secret, HKDF turns that into an AES key,
 * and AES-256-GCM seals the token with a random nonce. The caller gets the server's public point,
 * nonce, ciphertext and tag, which is all the device needs besides its own private key.
 */
#include "test_sealer.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace varnel::testing {
namespace {

// Callers compare OpenSSL results with "> 0" because some of these functions report failure with a
// negative value, which would count as true. The exception carries the name of the failed step.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

}  // namespace

SealedToken seal_for_device(const std::vector<std::uint8_t>& device_point,
                            std::string_view plaintext) {
  SealedToken sealed;
  EVP_PKEY* server = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  check(server != nullptr, "keygen");
  // An uncompressed P-256 point is the byte 0x04 followed by 32 bytes each of X and Y.
  sealed.server_point.resize(65);
  std::size_t point_size = 0;
  check(EVP_PKEY_get_octet_string_param(server, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                        sealed.server_point.data(), 65, &point_size) > 0 &&
            point_size == 65,
        "server point");

  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "P-256", 0);
  // The builder keeps only a pointer to these bytes until OSSL_PARAM_BLD_to_param copies them, so
  // device_point must stay unchanged up to there.
  OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, device_point.data(),
                                   device_point.size());
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* from = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY* device = nullptr;
  check(EVP_PKEY_fromdata_init(from) > 0 &&
            EVP_PKEY_fromdata(from, &device, EVP_PKEY_PUBLIC_KEY, params) > 0,
        "device point");

  // ECDH on P-256 yields the X coordinate of the shared point, 32 bytes.
  unsigned char shared[32];
  std::size_t shared_size = sizeof shared;
  EVP_PKEY_CTX* derive = EVP_PKEY_CTX_new_from_pkey(nullptr, server, nullptr);
  check(EVP_PKEY_derive_init(derive) > 0 && EVP_PKEY_derive_set_peer(derive, device) > 0 &&
            EVP_PKEY_derive(derive, shared, &shared_size) > 0,
        "ecdh");

  unsigned char key[32];
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  EVP_KDF_CTX* kctx = EVP_KDF_CTX_new(kdf);
  // The arrays are writable because the OSSL_PARAM constructors take non-const pointers. Size 0
  // for the digest means its length is measured, while info passes sizeof - 1, 14 bytes, to leave
  // out the terminating NUL.
  char digest[] = "SHA256";
  char info[] = "vrn-pairing-v1";
  const OSSL_PARAM kdf_params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, shared, shared_size),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info, sizeof info - 1),
      OSSL_PARAM_construct_end()};
  check(EVP_KDF_derive(kctx, key, sizeof key, kdf_params) > 0, "hkdf");

  sealed.nonce.resize(12);
  check(RAND_bytes(sealed.nonce.data(), 12) == 1, "nonce");
  // The spare 16 bytes keep data() non-null for an empty plaintext; OpenSSL takes a null output as
  // a call to add associated data.
  sealed.ciphertext.resize(plaintext.size() + 16);
  sealed.tag.resize(16);
  EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
  int length = 0;
  int final_length = 0;
  // 12 bytes is the default GCM nonce length, so none is set. The tag can be read only after
  // EVP_EncryptFinal_ex.
  check(EVP_EncryptInit_ex2(cipher, EVP_aes_256_gcm(), key, sealed.nonce.data(), nullptr) > 0 &&
            EVP_EncryptUpdate(cipher, sealed.ciphertext.data(), &length,
                              reinterpret_cast<const unsigned char*>(plaintext.data()),
                              static_cast<int>(plaintext.size())) > 0 &&
            EVP_EncryptFinal_ex(cipher, sealed.ciphertext.data() + length, &final_length) > 0 &&
            EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_GET_TAG, 16, sealed.tag.data()) > 0,
        "seal");
  // Cuts off the spare room: GCM output is as long as its input, so 20 bytes of token leave 20
  // here.
  sealed.ciphertext.resize(static_cast<std::size_t>(length + final_length));

  EVP_CIPHER_CTX_free(cipher);
  EVP_KDF_CTX_free(kctx);
  EVP_KDF_free(kdf);
  EVP_PKEY_CTX_free(derive);
  EVP_PKEY_free(device);
  EVP_PKEY_CTX_free(from);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  EVP_PKEY_free(server);
  return sealed;
}

}  // namespace varnel::testing

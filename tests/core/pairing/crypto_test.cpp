/*
 * Checks the device side of the pairing exchange, from key generation to the decrypted token.
 * Fixed vectors pin the result for a known key pair, while seal_for_device plays the server for
 * freshly generated keys. The remaining tests damage one input at a time and compare the error
 * text, which also fixes the order of the checks: private key, peer key, payload encoding and
 * sizes, then decryption. Results pass through token_of or error_of, so a mismatch is reported as
 * readable text. The private key is padded standard Base64, whereas the other inputs are URL-safe.
 */
#include "pairing/crypto.h"

#include <gtest/gtest.h>

#include "pairing/base64.h"
#include "test_sealer.h"

namespace {

using namespace varnel::pairing;
using varnel::pairing::crypto::decrypt_pairing_token;
using varnel::pairing::crypto::generate_pairing_keypair;

// Computed once with an independent implementation (Python's `cryptography` package):
// device scalar SHA-256("device key"), server scalar SHA-256("server key"), nonce 01..0c.
constexpr const char* kDevicePrivate = "tpkmd4wNOydCpyAkxG1mPQ1eht3g+MycGKJOjaCSzlA=";
constexpr const char* kDevicePublic =
    "BPRIRSxj2ld20II5Ox0sH_feDZ5_Mo4ptnQ2WJYaVfivUgGpdtQd8IskH4dMRjwt1jDTIMvxgVSUhe_lN21fomc";
// The three server constants hold the same point. This one is the prefix 0x04 with X and Y (65
// bytes), the compressed one is 0x02 with X (33 bytes, Y being even), and the raw one is X and Y
// without a prefix (64 bytes).
constexpr const char* kServerUncompressed =
    "BGPD_HPBAHxpiVhZYI2LrhayMH_LEU7S_SSf0k5MgrM7GVUQ7eJRRfjyxGbGqHyf-RBSI_673FaKaAf9IjbB2p4";
constexpr const char* kServerCompressed = "AmPD_HPBAHxpiVhZYI2LrhayMH_LEU7S_SSf0k5MgrM7";
constexpr const char* kServerRaw =
    "Y8P8c8EAfGmJWFlgjYuuFrIwf8sRTtL9JJ_STkyCszsZVRDt4lFF-PLEZsaofJ_5EFIj_rvcVopoB_0iNsHang";
// These 27 characters decode to 20 bytes, the UTF-8 length of kToken with its two-byte "ü"; GCM
// adds no padding, and the tag travels separately.
constexpr const char* kCiphertext = "Oz_vuMb0a376yWr4XZgog30SGJU";
constexpr const char* kNonce = "AQIDBAUGBwgJCgsM";
constexpr const char* kTag = "yr3PeLbisej_qNdsI510wA";
constexpr const char* kToken = "vrn_tok_7Qx2-Zürich";

// The "error: " prefix keeps a failure apart from any token expected here. Even for the empty
// token, a failed decryption compares as "error: decryption failed" against "" and is reported.
std::string token_of(const TokenOrError& result) {
  if (const auto* error = std::get_if<PairingCryptoError>(&result)) {
    return "error: " + std::string(to_text(*error));
  }
  return std::get<std::string>(result);
}

// An unexpected success becomes "no error", which matches none of the expected error texts.
std::string error_of(const TokenOrError& result) {
  const auto* error = std::get_if<PairingCryptoError>(&result);
  return error ? std::string(to_text(*error)) : "no error";
}

// Changes one character of a URL-safe Base64 text in a way that changes the decoded bytes.
std::string flip_one(std::string text, std::size_t at) {
  // An 'A' has to become something else, hence 'B'. In kNonce the leading 'A' turns into 'B',
  // which changes the first byte from 0x01 to 0x05 and leaves the length at 12.
  text[at] = text[at] == 'A' ? 'B' : 'A';
  return text;
}

TEST(PairingCrypto, KnownAnswerVectorInEveryServerKeyForm) {
  for (const char* server : {kServerUncompressed, kServerCompressed, kServerRaw}) {
    SCOPED_TRACE(server);
    EXPECT_EQ(token_of(decrypt_pairing_token(kDevicePrivate, server, kCiphertext, kNonce, kTag)),
              kToken);
  }
  // Trailing padding on the server key and the payload is accepted.
  EXPECT_EQ(token_of(decrypt_pairing_token(kDevicePrivate, std::string(kServerCompressed) + "=",
                                           std::string(kCiphertext) + "=", kNonce,
                                           std::string(kTag) + "==")),
            kToken);
}

TEST(PairingCrypto, KeyPairForms) {
  const PairingKeyPair pair = generate_pairing_keypair();
  // 32 bytes are ten groups of three and two bytes over: 40 characters, then three more and
  // exactly one '='. Index 42 is therefore the last data character.
  ASSERT_EQ(pair.private_key.size(), 44u);
  EXPECT_EQ(pair.private_key.back(), '=');
  EXPECT_NE(pair.private_key[42], '=');
  EXPECT_EQ(base64_decode(pair.private_key)->size(), 32u);

  // 65 bytes leave two over after 21 groups, so the unpadded text has 84 + 3 = 87 characters.
  ASSERT_EQ(pair.public_key.size(), 87u);
  EXPECT_EQ(pair.public_key.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  const auto point = base64url_decode(pair.public_key);
  // The lines below dereference the decoded point, so the test must stop here if decoding failed.
  ASSERT_TRUE(point);
  EXPECT_EQ(point->size(), 65u);
  EXPECT_EQ(point->front(), 0x04);

  EXPECT_NE(generate_pairing_keypair().private_key, pair.private_key);
}

TEST(PairingCrypto, RoundTripAgainstATestServer) {
  const PairingKeyPair pair = generate_pairing_keypair();
  // The empty token gives an empty ciphertext whose tag still has to verify, so an empty
  // ciphertext field must not count as an invalid payload. The last token covers two-, three- and
  // four-byte UTF-8 sequences.
  for (const std::string token : {"tok_abc123", "", "Grüße \u2014 \U0001F511"}) {
    SCOPED_TRACE(token);
    const auto sealed = varnel::testing::seal_for_device(*base64url_decode(pair.public_key), token);
    EXPECT_EQ(token_of(decrypt_pairing_token(
                  pair.private_key, base64url_encode(sealed.server_point),
                  base64url_encode(sealed.ciphertext), base64url_encode(sealed.nonce),
                  base64url_encode(sealed.tag))),
              token);
  }
}

TEST(PairingCrypto, TamperingFailsTheAuthentication) {
  // Each case stays well-formed Base64 with a valid nonce and tag size, so it gets past the
  // payload checks and fails only at the tag. The first 24 of the 27 ciphertext characters decode
  // to 18 of the 20 bytes.
  const struct {
    const char* name;
    std::string ciphertext, nonce, tag;
  } cases[] = {
      {"ciphertext", flip_one(kCiphertext, 3), kNonce, kTag},
      {"nonce", kCiphertext, flip_one(kNonce, 0), kTag},
      {"tag", kCiphertext, kNonce, flip_one(kTag, 5)},
      {"shortened ciphertext", std::string(kCiphertext).substr(0, 24), kNonce, kTag},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(decrypt_pairing_token(kDevicePrivate, kServerUncompressed, c.ciphertext,
                                             c.nonce, c.tag)),
              "decryption failed");
  }
  // A different device key derives a different AES key.
  const auto other = generate_pairing_keypair();
  EXPECT_EQ(error_of(decrypt_pairing_token(other.private_key, kServerUncompressed, kCiphertext,
                                           kNonce, kTag)),
            "decryption failed");
}

TEST(PairingCrypto, PlaintextThatIsNotUtf8FailsDecryption) {
  const PairingKeyPair pair = generate_pairing_keypair();
  // Both texts are sealed correctly, so the tag verifies and only the check of the plaintext can
  // refuse them. 0xff never occurs in UTF-8, and ed a0 80 would encode the surrogate U+D800.
  for (const std::string& plain : {std::string("tok\xff"), std::string("\xed\xa0\x80")}) {
    const auto sealed = varnel::testing::seal_for_device(*base64url_decode(pair.public_key), plain);
    EXPECT_EQ(error_of(decrypt_pairing_token(
                  pair.private_key, base64url_encode(sealed.server_point),
                  base64url_encode(sealed.ciphertext), base64url_encode(sealed.nonce),
                  base64url_encode(sealed.tag))),
              "decryption failed");
  }
}

TEST(PairingCrypto, NamedErrorsInTheirOrder) {
  // Character 80 lies in the Y half of the point. Prefix, X and length stay as they were, so the
  // curve equation is what refuses this key.
  const std::string off_curve = flip_one(kServerUncompressed, 80);
  // Both texts are valid URL-safe Base64, so only their size is wrong: a nonce needs 12 bytes and
  // a tag 16.
  const std::string sixteen_bytes = base64url_encode(std::vector<std::uint8_t>(16, 7));
  const std::string twelve_bytes = base64url_encode(std::vector<std::uint8_t>(12, 7));
  // This is kCiphertext with '/' in place of '_'. A lenient decoder would get the same bytes and
  // decrypt them, so the case shows that the alphabet is enforced.
  const std::string standard_alphabet = "Oz/vuMb0a376yWr4XZgog30SGJU";
  const std::string plus_sign = "Oz+vuMb0a376yWr4XZgog30SGJU";
  // Where several inputs are bad, the expected text names the one checked first: with all fields
  // empty the private key is reported, and with a bad server key the broken payload is not. A
  // private scalar must lie between 1 and the group order minus 1, so zero and the order itself
  // are both refused.
  const struct {
    const char* name;
    std::string private_key, server_key, ciphertext, nonce, tag;
    const char* error;
  } cases[] = {
      {"private key not Base64", "not base64!", kServerUncompressed, kCiphertext, kNonce, kTag,
       "invalid private key"},
      {"private key URL-safe", "tpkmd4wNOydCpyAkxG1mPQ1eht3g-MycGKJOjaCSzlA=", kServerUncompressed,
       kCiphertext, kNonce, kTag, "invalid private key"},
      {"private key 31 bytes", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==", kServerUncompressed,
       kCiphertext, kNonce, kTag, "invalid private key"},
      {"private key zero", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", kServerUncompressed,
       kCiphertext, kNonce, kTag, "invalid private key"},
      {"private key equal to the group order", "/////wAAAAD//////////7zm+q2nF56E87nKwvxjJVE=",
       kServerUncompressed, kCiphertext, kNonce, kTag, "invalid private key"},
      {"private key wins over everything", "", "", "", "", "", "invalid private key"},
      {"server point off the curve", kDevicePrivate, off_curve, kCiphertext, kNonce, kTag,
       "invalid peer public key"},
      {"server key with '+'", kDevicePrivate,
       "BGPD/HPBAHxpiVhZYI2LrhayMH+LEU7S/SSf0k5MgrM7GVUQ7eJRRfjyxGbGqHyf+RBSI/673FaKaAf9IjbB2p4",
       kCiphertext, kNonce, kTag, "invalid peer public key"},
      {"server key too short", kDevicePrivate, std::string(kServerRaw).substr(0, 80), kCiphertext,
       kNonce, kTag, "invalid peer public key"},
      {"server key of the device's own form wrong prefix", kDevicePrivate,
       "BWPD_HPBAHxpiVhZYI2LrhayMH_LEU7S_SSf0k5MgrM7GVUQ7eJRRfjyxGbGqHyf-RBSI_673FaKaAf9IjbB2p4",
       kCiphertext, kNonce, kTag, "invalid peer public key"},
      {"empty server key", kDevicePrivate, "", kCiphertext, kNonce, kTag,
       "invalid peer public key"},
      {"server key wins over the payload", kDevicePrivate, off_curve, "!", "", "",
       "invalid peer public key"},
      {"nonce of 16 bytes", kDevicePrivate, kServerUncompressed, kCiphertext, sixteen_bytes, kTag,
       "invalid encrypted payload"},
      {"tag of 12 bytes", kDevicePrivate, kServerUncompressed, kCiphertext, kNonce, twelve_bytes,
       "invalid encrypted payload"},
      {"ciphertext with '/'", kDevicePrivate, kServerUncompressed, standard_alphabet, kNonce, kTag,
       "invalid encrypted payload"},
      {"ciphertext with '+'", kDevicePrivate, kServerUncompressed, plus_sign, kNonce, kTag,
       "invalid encrypted payload"},
      {"nonce with '+'", kDevicePrivate, kServerUncompressed, kCiphertext, "AQIDBAUGBwgJCgs+", kTag,
       "invalid encrypted payload"},
      {"tag with '/'", kDevicePrivate, kServerUncompressed, kCiphertext, kNonce,
       "yr3PeLbisej/qNdsI510wA", "invalid encrypted payload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        error_of(decrypt_pairing_token(c.private_key, c.server_key, c.ciphertext, c.nonce, c.tag)),
        c.error);
  }
  // The device's own public key is a valid peer key (ECDH with itself), only the tag fails.
  EXPECT_EQ(
      error_of(decrypt_pairing_token(kDevicePrivate, kDevicePublic, kCiphertext, kNonce, kTag)),
      "decryption failed");
}

}  // namespace

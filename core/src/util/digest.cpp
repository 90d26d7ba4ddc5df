/*
 * Computes SHA-256 digests through OpenSSL, throwing if the library fails, and writes bytes as
 * hexadecimal text.
 */
#include "util/digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace varnel::util {

Sha256 sha256(std::span<const std::uint8_t> bytes) {
  Sha256 digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("SHA-256 failed");
  }
  return digest;
}

Sha256 sha256(std::string_view text) {
  // Views the text's bytes in place, without a copy.
  return sha256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // The high four bits come first: 0x3F gives "3f", and 0x0A keeps its zero as "0a".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

}  // namespace varnel::util

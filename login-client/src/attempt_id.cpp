/*
 * Creates random attempt identifiers and checks ones that come in as text. Both ways end in the
 * private constructor, which checks nothing, so each must ensure the format itself.
 */
#include "varnel/login/attempt_id.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace varnel::login {
namespace {

constexpr std::size_t kMinLength = 16;
constexpr std::size_t kMaxLength = 128;

// Explicit ranges keep the test independent of the locale and reject every non-ASCII byte.
bool is_id_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

AttemptId AttemptId::generate() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("Zufallsquelle des Systems nicht verfügbar");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    // High half first: byte 0xaf becomes "af". The resulting 32 hex digits also satisfy
    // from_string.
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0f]);
  }
  return AttemptId(std::move(text));
}

std::optional<AttemptId> AttemptId::from_string(std::string_view text) {
  if (text.size() < kMinLength || text.size() > kMaxLength) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), is_id_char)) return std::nullopt;
  return AttemptId(std::string(text));
}

}  // namespace varnel::login

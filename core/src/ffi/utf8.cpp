/*
 * Checks a text for valid UTF-8, sequence by sequence, and names the byte offset where the first
 * bad one begins.
 */
#include "ffi/utf8.h"

#include <cstdint>

namespace varnel::ffi {

std::optional<std::string> utf8_error(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Stays 0 for a lead byte of 0x80 to 0xC1 or above 0xF4, which no sequence may start with, so
    // the check below fails.
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    }
    // The size test comes before the read, so a text cut off in mid-sequence is invalid. For 61 ED
    // A0 80, A0 exceeds 0x9F and byte 1 is reported.
    bool valid = length != 0 && i + 1 < size && bytes[i + 1] >= low && bytes[i + 1] <= high;
    for (std::size_t k = 2; valid && k < length; ++k) {
      valid = i + k < size && (bytes[i + k] & 0xC0) == 0x80;
    }
    if (!valid) {
      return "invalid UTF-8 sequence starting at byte " + std::to_string(i);
    }
    i += length;
  }
  return std::nullopt;
}

}  // namespace varnel::ffi

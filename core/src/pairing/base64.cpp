/*
 * Converts bytes to and from both Base64 alphabets through OpenSSL's block coder, which knows just
 * the standard one. The URL-safe functions therefore translate characters and add or drop padding
 * around the standard form. Both decoders check the alphabet themselves before handing over to
 * decode_checked, and report bad input as nullopt.
 */
#include "pairing/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <limits>

namespace varnel::pairing {
namespace {

bool is_standard_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

bool is_url_safe_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Decodes padded standard Base64 whose alphabet has been checked.
std::optional<std::vector<std::uint8_t>> decode_checked(std::string_view text,
                                                        std::size_t padding) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  // Four characters give three bytes; the extra byte keeps the buffer non-empty for empty text.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 1);
  const int written =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  if (written < 0 || static_cast<std::size_t>(written) < padding) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  out.resize(static_cast<std::size_t>(written) - padding);
  return out;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  // 32 bytes make 34 / 3 * 4 = 44 characters; the extra one takes the NUL that EVP_EncodeBlock
  // appends and the resize below cuts off.
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::string_view body = text.substr(0, text.size() - padding);
  // A third "=" stays in the body and is refused here, as are blanks, which EVP_DecodeBlock would
  // otherwise skip at either end.
  if (!std::all_of(body.begin(), body.end(), is_standard_char)) return std::nullopt;
  return decode_checked(text, padding);
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  std::string text = base64_encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // One leftover character carries six bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), is_url_safe_char)) return std::nullopt;
  std::string standard(text);
  for (char& c : standard) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  // 87 characters leave a remainder of 3, so one "=" is added and 65 bytes come out; the outer % 4
  // turns 4 into 0 for complete groups.
  const std::size_t padding = (4 - standard.size() % 4) % 4;
  standard.append(padding, '=');
  return decode_checked(standard, padding);
}

}  // namespace varnel::pairing

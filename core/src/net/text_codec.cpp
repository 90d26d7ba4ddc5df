/*
 * Repairs, checks and form-encodes text without shared state. The repair walks the input once,
 * copying ASCII runs and well-formed sequences and replacing broken ones; the other two jobs go to
 * simdjson and Boost.URL.
 */
#include "net/text_codec.h"

#include <simdjson.h>

#include <boost/url/encode.hpp>
#include <boost/url/grammar/alnum_chars.hpp>
#include <boost/url/grammar/lut_chars.hpp>
#include <cstdint>

namespace varnel::net {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string utf8_lossy(std::string_view s) {
  std::string out;
  // Room after the text lets the record reader take it without a copy.
  out.reserve(s.size() + 64);
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto lead = std::uint8_t(s[i]);
    if (lead < 0x80) {
      // Copy a run of ASCII at once.
      std::size_t j = i + 1;
      while (j < n && std::uint8_t(s[j]) < 0x80) ++j;
      out.append(s.substr(i, j - i));
      i = j;
      continue;
    }
    int need = 0;
    // These bounds apply to the second byte only; E0, ED, F0 and F4 narrow them to shut out
    // overlong forms, surrogates and values above U+10FFFF.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead == 0xE0) {
      need = 2, lo = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
      need = 2;
    } else if (lead == 0xED) {
      need = 2, hi = 0x9F;
    } else if (lead == 0xF0) {
      need = 3, lo = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      need = 3;
    } else if (lead == 0xF4) {
      need = 3, hi = 0x8F;
    } else {
      // A stray continuation byte, C0, C1 or F5 and above can start no sequence, so it is replaced
      // alone.
      out.append(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int got = 0;
    while (got < need && j < n) {
      const auto c = std::uint8_t(s[j]);
      if (c < lo || c > hi) break;
      lo = 0x80, hi = 0xBF;
      ++j, ++got;
    }
    if (got == need) {
      out.append(s.substr(i, j - i));
    } else {
      out.append(kReplacement);
    }
    // The byte that broke a sequence is not consumed: E2 82 41 gives one U+FFFD, then 41 is read
    // as ASCII.
    i = j;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  return simdjson::validate_utf8(bytes.data(), bytes.size());
}

std::string form_encode(std::string_view text) {
  namespace urls = boost::urls;
  // A plus sign is not kept, which tells it apart from a space: "a+b c" becomes "a%2Bb+c".
  static constexpr auto kKept = urls::grammar::alnum_chars + urls::grammar::lut_chars("*-._");
  urls::encoding_opts opts;
  opts.space_as_plus = true;
  return urls::encode(text, kKept, opts);
}

}  // namespace varnel::net

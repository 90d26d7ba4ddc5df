/*
 * Reduces an arbitrary name to a single path component that a cache folder can hold. The text
 * after the last separator is decoded code point by code point, and each one is dropped, replaced
 * by an underscore or copied. Trimming runs on that filtered text, so dots and blanks that sat
 * behind a dropped character are caught too. The device-name prefix comes before the length check,
 * so its extra byte counts towards the limit.
 */
#include "cache/safe_file_name.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>

namespace varnel::cache {
namespace {

constexpr std::size_t kLongestName = 200;
// Counts the dot as well, so ".pdf" has length 4.
constexpr std::size_t kLongestExtension = 16;
constexpr std::string_view kFallbackName = "Anhang";

// Both ends of a range are included. Tabs and line breaks fall in the first range and vanish
// rather than turn into blanks: "a<tab>b" becomes "ab".
bool is_dropped(UChar32 c) {
  struct Range {
    UChar32 first, last;
  };
  static constexpr std::array<Range, 10> kDropped{{{0x0000, 0x001F},
                                                   {0x007F, 0x009F},
                                                   {0x00AD, 0x00AD},
                                                   {0x061C, 0x061C},
                                                   {0x180E, 0x180E},
                                                   {0x200B, 0x200F},
                                                   {0x202A, 0x202E},
                                                   {0x2060, 0x2064},
                                                   {0x2066, 0x2069},
                                                   {0xFEFF, 0xFEFF}}};
  for (const auto& r : kDropped) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

bool is_replaced(UChar32 c) {
  return c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' || c == '|';
}

void append_utf8(std::string& out, UChar32 c) {
  char buf[U8_MAX_LENGTH];
  int32_t len = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), len, U8_MAX_LENGTH, c, error);
  if (!error) out.append(buf, static_cast<std::size_t>(len));
}

// Decodes the code point starting at byte `i`; invalid bytes read as U+FFFD, one byte each.
UChar32 next_code_point(std::string_view s, std::size_t& i) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t pos = static_cast<int32_t>(i);
  UChar32 c = 0;
  U8_NEXT(p, pos, static_cast<int32_t>(s.size()), c);
  i = static_cast<std::size_t>(pos);
  return c < 0 ? 0xFFFD : c;
}

// Moves `end` back to the first byte of the code point it returns, so `end` must be above 0 on
// entry.
UChar32 code_point_before(std::string_view s, std::size_t& end) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t pos = static_cast<int32_t>(end);
  UChar32 c = 0;
  U8_PREV(p, 0, pos, c);
  end = static_cast<std::size_t>(pos);
  return c < 0 ? 0xFFFD : c;
}

bool is_trimmed(UChar32 c) {
  return c == '.' || u_isUWhiteSpace(c);
}

// Steps back on the copy `before` and takes it over only if `pred` accepts the character, so the
// first rejected one stays whole.
std::string_view trim_end(std::string_view s, bool (*pred)(UChar32)) {
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t before = end;
    if (!pred(code_point_before(s, before))) break;
    end = before;
  }
  return s.substr(0, end);
}

std::string_view trim_start(std::string_view s, bool (*pred)(UChar32)) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t next = start;
    if (!pred(next_code_point(s, next))) break;
    start = next;
  }
  return s.substr(start);
}

bool is_white(UChar32 c) {
  return u_isUWhiteSpace(c);
}

// Only the part before the first dot counts, without trailing white space and with ASCII letters
// raised: "com1.tar.gz" and "con .txt" match, "COM10" does not because its stem has five bytes.
bool is_reserved_device_name(std::string_view name) {
  std::string stem(trim_end(name.substr(0, name.find('.')), is_white));
  for (char& ch : stem) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '0' && stem[3] <= '9';
}

// Start of the code point that contains byte `i` (so cutting at the result splits no character).
std::size_t char_boundary_at_or_before(std::string_view s, std::size_t i) {
  while (i > 0 && i < s.size() && (static_cast<uint8_t>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::string safe_file_name(std::string_view name) {
  if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
    name = name.substr(slash + 1);
  }

  std::string cleaned;
  cleaned.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const UChar32 c = next_code_point(name, i);
    if (is_dropped(c)) continue;
    append_utf8(cleaned, is_replaced(c) ? UChar32{'_'} : c);
  }

  // Leading dots go as well: ".profile" becomes "profile", and ".." becomes empty and so takes the
  // fallback name.
  std::string result(trim_end(trim_start(cleaned, is_trimmed), is_trimmed));
  if (result.empty()) return std::string(kFallbackName);

  if (is_reserved_device_name(result)) result = "_" + result;
  if (result.size() <= kLongestName) return result;

  std::string_view extension;
  // A longer tail after the last dot is treated as part of the name and may be cut.
  if (auto dot = result.rfind('.');
      dot != std::string::npos && dot > 0 && result.size() - dot <= kLongestExtension) {
    extension = std::string_view(result).substr(dot);
  }
  // The extension's bytes are set aside first: a 300-byte name ending in ".pdf" is cut at 196 or
  // slightly before, and 196 + 4 gives 200.
  const std::size_t cut = char_boundary_at_or_before(result, kLongestName - extension.size());
  // The cut can expose a blank or dot just before the extension, so the end is trimmed again.
  std::string shortened(trim_end(std::string_view(result).substr(0, cut), is_trimmed));
  shortened.append(extension);
  return shortened;
}

}  // namespace varnel::cache

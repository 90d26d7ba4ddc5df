/*
 * Wraps ICU for trimming and lower-casing UTF-8, returning the input unchanged where ICU cannot
 * process it.
 */
#include "accounts/unicode_text.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <climits>
#include <cstdint>
#include <memory>

namespace varnel::accounts {

std::string_view trim_unicode_space(std::string_view text) {
  // ICU offsets are 32-bit, so a longer text is returned untrimmed.
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return text;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    // A negative code point marks an ill-formed sequence, which ends the trimming and stays in the
    // text.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c;
    // Bounded by begin, so the backward scan never re-reads the space already trimmed; text of
    // white space alone ends up empty.
    U8_PREV(bytes, begin, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

}  // namespace

std::string to_lower_unicode(std::string_view text) {
  if (text.empty()) return {};
  // Half the limit leaves room for the 16 spare bytes within a 32-bit size.
  if (text.size() > static_cast<std::size_t>(INT32_MAX) / 2) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale name selects root rules, so the result does not depend on the system
  // language.
  const std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
  if (U_FAILURE(status)) return std::string(text);
  const auto length = static_cast<std::int32_t>(text.size());
  std::string out(text.size() + 16, '\0');
  std::int32_t needed = ucasemap_utf8ToLower(
      map.get(), out.data(), static_cast<std::int32_t>(out.size()), text.data(), length, &status);
  // Lower-casing can lengthen text: twenty "İ" take 40 bytes, but need 60 and get 56. ICU reports
  // the needed size, and status must be reset or the second call would do nothing.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.assign(static_cast<std::size_t>(needed), '\0');
    needed = ucasemap_utf8ToLower(map.get(), out.data(), needed, text.data(), length, &status);
  }
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::string(text);
  out.resize(static_cast<std::size_t>(needed));
  return out;
}

}  // namespace varnel::accounts

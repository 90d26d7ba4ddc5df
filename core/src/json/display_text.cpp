// Removal of bidirectional formatting characters from display texts.
#include "json/display_text.h"

#include <cstdint>
#include <cstring>

#include "json/faults.h"

namespace varnel::json {
namespace {

// Length in bytes of the bidirectional control starting at text[at], or 0. Lead bytes 0xD8
// and 0xE2 never occur inside another character, so a byte match is a character match.
std::size_t bidi_control_at(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead == 0xD8) {
    return at + 1 < text.size() && byte(at + 1) == 0x9C ? 2 : 0;
  }
  if (lead != 0xE2 || at + 2 >= text.size()) return 0;
  unsigned char second = byte(at + 1);
  unsigned char third = byte(at + 2);
  if (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) {
    return 3;
  }
  if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return 3;
  return 0;
}

}  // namespace

bool has_bidi_controls(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // Every control begins with a byte from 0x80 up: runs of ASCII are passed 8 bytes at a time.
    if (std::uint64_t word = 0; i + sizeof word <= text.size()) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        i += sizeof word;
        continue;
      }
    }
    if (bidi_control_at(text, i) != 0) return true;
    ++i;
  }
  return false;
}

std::string safe_display_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t skip = bidi_control_at(text, i);
    if (skip != 0) {
      i += skip;
    } else {
      out += text[i++];
    }
  }
  return out;
}

Result<std::optional<std::string>> de_display_opt(const Value& value) {
  if (value.is_null()) return std::optional<std::string>();
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  const auto& text = value.get_ref<const std::string&>();
  if (!has_bidi_controls(text)) return std::optional<std::string>(text);
  return std::optional<std::string>(safe_display_text(text));
}

}  // namespace varnel::json

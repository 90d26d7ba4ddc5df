// Display texts of sessions and messages: removal of bidirectional formatting characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/result.h"
#include "json/value.h"

namespace varnel::json {

// True when the text holds one of U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069.
bool has_bidi_controls(std::string_view text);

// A new text without those 11 code points; nothing else changes.
std::string safe_display_text(std::string_view text);

// Null gives none, a string gives it without the bidirectional controls (possibly empty);
// anything else is the invalid-type fault expecting "a string".
Result<std::optional<std::string>> de_display_opt(const Value& value);

}  // namespace varnel::json

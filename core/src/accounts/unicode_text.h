// Unicode white-space trimming and lower-casing of UTF-8 text (ICU).
#pragma once

#include <string>
#include <string_view>

namespace varnel::accounts {

// The text without Unicode White_Space characters at either end.
std::string_view trim_unicode_space(std::string_view text);

// Full Unicode lower-casing (root locale); ill-formed bytes pass through unchanged.
std::string to_lower_unicode(std::string_view text);

}  // namespace varnel::accounts

// UTF-8 validation for texts that cross the interface.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::ffi {

// Empty when `text` is valid UTF-8, else a description of the first invalid sequence.
std::optional<std::string> utf8_error(std::string_view text);

}  // namespace varnel::ffi

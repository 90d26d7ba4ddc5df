// The JSON value model and the JSON text reader with its fault texts.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "json/result.h"

namespace varnel::json {

// Objects keep one member per key (the last one in the text wins) in ascending byte order of
// their keys; numbers are unsigned, signed (negative) or float.
using Value = nlohmann::json;

// Containers nested deeper than this are a fault of the reader, never a deep recursion.
inline constexpr std::size_t kMaxDepth = 128;

// Reads one JSON document. A fault reads "<message> at line <l> column <c>".
// A literal -0 is read as the float -0.0, since it is no negative integer.
Result<Value> parse(std::string_view text);

}  // namespace varnel::json

// The fault texts of record reading: what was found, what was expected, and the five shapes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/value.h"

namespace varnel::json {

// How a value is named in a fault: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string found_text(const Value& value);

// "struct <Name>" and "struct <Name> with <n> elements" (or "1 element").
std::string struct_expectation(std::string_view name);
std::string struct_length_expectation(std::string_view name, std::size_t fields);

std::string invalid_type(const Value& found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);

}  // namespace varnel::json

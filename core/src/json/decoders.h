// Tolerant field decoders: numbers also from text, flags also from numbers and text,
// text lists also from one comma-separated text. None of them fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace varnel::json {

// Integer from any number (clamped to the signed range, floats truncated toward zero) or from
// a text of an optional sign and ASCII digits, trimmed of Unicode white space.
std::optional<std::int64_t> flex_i64(const Value& value);

// Flag from a boolean, a number (unsigned: non-zero within the signed range; signed: true;
// float: false) or a text ("1", or "true" in any letter case; "" gives none).
std::optional<bool> flex_bool(const Value& value);

std::int64_t de_flexible_i64(const Value& value);
std::optional<std::int64_t> de_flexible_i64_opt(const Value& value);
bool de_flexible_bool(const Value& value);
std::optional<bool> de_flexible_bool_opt(const Value& value);
std::optional<double> de_flexible_f64_opt(const Value& value);
std::vector<std::string> de_flexible_string_vec(const Value& value);

// The text without leading and trailing Unicode White_Space characters.
std::string_view trim_unicode_space(std::string_view text);

// A decimal float text ("1.", ".5", "-2e3", "inf", "NaN"; no hex, no inner spaces).
std::optional<double> parse_decimal_float(std::string_view text);

// Pieces of the decoders shared with the reader of FastValue.
namespace detail {
std::optional<std::int64_t> integer_from_text(std::string_view text);  // trims, then sign+digits
std::int64_t integer_from_float(double v);                             // truncated and clamped
std::optional<bool> flag_from_text(std::string_view text);
void append_comma_pieces(std::string_view text, std::vector<std::string>& out);
}  // namespace detail

}  // namespace varnel::json

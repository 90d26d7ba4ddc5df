// Tolerant field decoders.
#include "json/decoders.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace varnel::json {
namespace {

// Held unsigned so that kMaxSigned + 1, the magnitude of INT64_MIN, can be formed without
// overflow.
constexpr std::uint64_t kMaxSigned = static_cast<std::uint64_t>(INT64_MAX);

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the code point starting at text[at]; returns its length, or 0 when malformed.
std::size_t decode_at(std::string_view text, std::size_t at, char32_t& out) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  // A sequence cut off by the end of the text counts as malformed; this also keeps the loop below
  // within bounds.
  if (length == 0 || at + length > text.size()) return 0;
  char32_t c = length == 1   ? lead
               : length == 2 ? lead & 0x1F
               : length == 3 ? lead & 0x0F
                             : lead & 0x07;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C2 A0 starts with 2, then 2 * 64 + 0x20 gives 0xA0,
    // the no-break space.
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  out = c;
  return length;
}

}  // namespace

namespace detail {

// Accepts one optional sign and ASCII digits between optional spaces. Anything else, such as "1.5"
// or a value outside int64, gives empty; text is not clamped as JSON numbers are in flex_i64.
std::optional<std::int64_t> integer_from_text(std::string_view text) {
  text = trim_unicode_space(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  const std::uint64_t limit = negative ? kMaxSigned + 1 : kMaxSigned;
  std::uint64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so magnitude never passes limit. With limit 9223372036854775807
    // and magnitude 922337203685477580, a digit 7 still fits, while for 8 the quotient is one
    // lower and the text is refused.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (negative) {
    // The magnitude of INT64_MIN does not fit int64, so it cannot be cast and negated like the
    // others.
    return magnitude == kMaxSigned + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  }
  return static_cast<std::int64_t>(magnitude);
}

// Casting NaN or an out-of-range double to int64 is undefined, so those cases are settled first.
// The rest is cut toward zero: -2.7 gives -2.
std::int64_t integer_from_float(double v) {
  if (std::isnan(v)) return 0;
  // The bound is 2^63, which a double holds exactly; INT64_MAX itself would be rounded to it.
  if (v >= 9223372036854775808.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

}  // namespace detail

namespace {

// Only a is lowered, so b must be given in lower case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

// Returns a view into the caller's text, valid only as long as that text. A malformed sequence at
// either end stops the trimming there and is kept.
std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c = 0;
    std::size_t length = decode_at(text, begin, c);
    if (length == 0 || !is_unicode_space(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    // Steps back over continuation bytes to a possible lead byte, looking at four bytes at most,
    // the longest sequence.
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    char32_t c = 0;
    std::size_t length = decode_at(text, start, c);
    // The decoded character must end exactly at end; a shorter one means stray bytes follow it.
    if (length == 0 || start + length != end || !is_unicode_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::optional<double> parse_decimal_float(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  // The sign is taken off here because from_chars accepts no plus sign. A second sign then fails
  // the digit check below.
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  const double sign = negative ? -1.0 : 1.0;
  if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_ascii_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // Grammar: digits [ "." digits ] with a digit on at least one side, then [ e [sign] digits ].
  std::size_t i = 0;
  // These counts place the first nonzero digit relative to the decimal point; they are needed only
  // when from_chars reports a value out of range.
  std::size_t int_digits = 0, frac_digits = 0, leading_frac_zeros = 0;
  bool significant_seen = false;
  std::size_t significant_int = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
    if (body[i] != '0') significant_seen = true;
    if (significant_seen) ++significant_int;
    ++int_digits;
    ++i;
  }
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
      if (body[i] != '0') significant_seen = true;
      if (!significant_seen) ++leading_frac_zeros;
      ++frac_digits;
      ++i;
    }
  }
  // "5." and ".5" pass; a lone "." does not.
  if (int_digits == 0 && frac_digits == 0) return std::nullopt;
  std::int64_t exponent = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      exp_negative = body[i] == '-';
      ++i;
    }
    std::size_t exp_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
      // Stops growing once it reaches a billion, so it stays below ten billion and cannot
      // overflow, while the remaining digits are still consumed and checked.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (body[i] - '0');
      ++exp_digits;
      ++i;
    }
    if (exp_digits == 0) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  if (i != body.size()) return std::nullopt;

  double value = 0;
  auto [end, ec] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  // from_chars leaves value unchanged here and does not say whether the number was too large or
  // too small.
  if (ec == std::errc::result_out_of_range) {
    // Decimal order of magnitude decides between overflow and underflow.
    std::int64_t order = significant_int > 0 ? static_cast<std::int64_t>(significant_int) - 1
                                             : -static_cast<std::int64_t>(leading_frac_zeros) - 1;
    // "12e400" has two significant integer digits, so order is 1 and 401 gives infinity.
    // "0.001e-400" has two leading zeros after the point, so order is -3 and -403 gives 0.
    value = order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return sign * value;
}

// Numbers beyond int64 are clamped to its ends. Booleans, null, arrays and objects give empty, as
// does text that is no whole number.
std::optional<std::int64_t> flex_i64(const Value& value) {
  switch (value.type()) {
    case Value::value_t::number_unsigned: {
      auto v = value.get<std::uint64_t>();
      return v > kMaxSigned ? INT64_MAX : static_cast<std::int64_t>(v);
    }
    case Value::value_t::number_integer:
      return value.get<std::int64_t>();
    case Value::value_t::number_float:
      return detail::integer_from_float(value.get<double>());
    case Value::value_t::string:
      return detail::integer_from_text(value.get_ref<const std::string&>());
    default:
      return std::nullopt;
  }
}

std::optional<bool> flex_bool(const Value& value) {
  switch (value.type()) {
    case Value::value_t::boolean:
      return value.get<bool>();
    case Value::value_t::number_unsigned: {
      auto v = value.get<std::uint64_t>();
      // Zero and values above INT64_MAX are false; everything between is true.
      return v != 0 && v <= kMaxSigned;
    }
    // The nlohmann parser stores whole numbers without a minus sign as number_unsigned, so a
    // parsed number that gets here had one and counts as true without its value being read.
    case Value::value_t::number_integer:
      return true;
    // A float is false whatever its value, even 1.0.
    case Value::value_t::number_float:
      return false;
    case Value::value_t::string:
      return detail::flag_from_text(value.get_ref<const std::string&>());
    default:
      return std::nullopt;
  }
}

std::int64_t de_flexible_i64(const Value& value) {
  // Merges an unusable value with a real 0; the _opt form below keeps them apart.
  return flex_i64(value).value_or(0);
}
std::optional<std::int64_t> de_flexible_i64_opt(const Value& value) {
  return flex_i64(value);
}
bool de_flexible_bool(const Value& value) {
  return flex_bool(value).value_or(false);
}
std::optional<bool> de_flexible_bool_opt(const Value& value) {
  return flex_bool(value);
}

std::optional<double> de_flexible_f64_opt(const Value& value) {
  switch (value.type()) {
    case Value::value_t::number_unsigned:
      return static_cast<double>(value.get<std::uint64_t>());
    case Value::value_t::number_integer:
      return static_cast<double>(value.get<std::int64_t>());
    case Value::value_t::number_float:
      return value.get<double>();
    case Value::value_t::string:
      // parse_decimal_float allows no surrounding spaces, so they are trimmed first.
      return parse_decimal_float(trim_unicode_space(value.get_ref<const std::string&>()));
    default:
      return std::nullopt;
  }
}

// Array elements that are strings are kept as they are, empty ones included, and others are
// skipped. A single string is split at commas instead; any other type gives an empty list.
std::vector<std::string> de_flexible_string_vec(const Value& value) {
  std::vector<std::string> out;
  if (value.is_array()) {
    for (const auto& element : value) {
      if (element.is_string()) out.push_back(element.get_ref<const std::string&>());
    }
  } else if (value.is_string()) {
    detail::append_comma_pieces(value.get_ref<const std::string&>(), out);
  }
  return out;
}

namespace detail {

// Nothing is trimmed: "1" and "TRUE" are true, while "0", "yes" and " true" are false. Only empty
// text gives no answer.
std::optional<bool> flag_from_text(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.size() == 1) return text == "1";
  return equals_ignoring_ascii_case(text, "true");
}

void append_comma_pieces(std::string_view rest, std::vector<std::string>& out) {
  while (true) {
    auto comma = rest.find(',');
    // Without a comma the count is npos, so substr takes all that remains and the loop ends after
    // this piece. " a, ,b" appends "a" and "b".
    auto piece = trim_unicode_space(rest.substr(0, comma));
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace detail

}  // namespace varnel::json

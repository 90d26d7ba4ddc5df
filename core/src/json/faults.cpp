// Fault texts of record reading.
#include "json/faults.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace varnel::json {
namespace {

// Words the sentences that say why a value could not be read. invalid_type takes the value itself
// and has found_text name it, which sends floats through float_text and strings through
// append_quoted, while invalid_value takes a found part that is already worded. The struct
// expectations supply the expected part of such a sentence. Nothing is kept between calls.
std::string float_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // which fits well within 64 bytes.
  std::string text(buffer, ec == std::errc() ? end : buffer);
  // A whole number comes out bare: 5.0 gives "5" and needs ".0" to differ from an integer, while
  // "1e+20" has an exponent and stays as it is.
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  // Unsigned, so that UTF-8 bytes from 0x80 up are copied through; as negative chars they would
  // pass the c < 0x20 test and be escaped.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u{%x}", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace

std::string found_text(const Value& value) {
  switch (value.type()) {
    case Value::value_t::null:
      return "null";
    case Value::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Value::value_t::number_unsigned:
      // Has its own case because a value above the int64_t maximum would turn negative if read as
      // signed.
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Value::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Value::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Value::value_t::string: {
      std::string out = "string ";
      append_quoted(out, value.get_ref<const std::string&>());
      return out;
    }
    case Value::value_t::array:
      return "sequence";
    case Value::value_t::object:
      return "map";
    default:
      return "byte array";
  }
}

std::string struct_expectation(std::string_view name) {
  std::string out = "struct ";
  out += name;
  return out;
}

std::string struct_length_expectation(std::string_view name, std::size_t fields) {
  std::string out = struct_expectation(name);
  out += " with " + std::to_string(fields) + (fields == 1 ? " element" : " elements");
  return out;
}

std::string invalid_type(const Value& found, std::string_view expected) {
  std::string out = "invalid type: " + found_text(found) + ", expected ";
  out += expected;
  return out;
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  std::string out = "invalid value: ";
  out += found;
  out += ", expected ";
  out += expected;
  return out;
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  std::string out = "invalid length " + std::to_string(length) + ", expected ";
  out += expected;
  return out;
}

std::string missing_field(std::string_view key) {
  std::string out = "missing field `";
  out += key;
  out += '`';
  return out;
}

std::string duplicate_field(std::string_view key) {
  std::string out = "duplicate field `";
  out += key;
  out += '`';
  return out;
}

}  // namespace varnel::json

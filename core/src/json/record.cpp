// Enum reading shared by every enum of the server records.
#include "json/record.h"

namespace varnel::json {
namespace {

// Finds which of an enum's texts a value names, given as a string or as the only key of an object
// whose member is null. match_text returns the position in the list, or the list's size when
// nothing matches; read_enum casts that index, so the texts must stand in the enum's order. The
// Value overload words a fault on failure, while the FastValue one just returns false.
std::size_t match_text(std::string_view text, std::initializer_list<std::string_view> texts) {
  std::size_t index = 0;
  for (auto candidate : texts) {
    if (candidate == text) return index;
    ++index;
  }
  return texts.size();
}

}  // namespace

bool read_enum_index(const Value& value, std::initializer_list<std::string_view> texts,
                     std::size_t& index, std::string& fault) {
  if (value.is_string()) {
    index = match_text(value.get_ref<const std::string&>(), texts);
    return true;
  }
  if (value.is_object()) {
    const auto& object = value.get_ref<const Value::object_t&>();
    // Also keeps an empty object from reaching the begin() dereference below.
    if (object.size() != 1) {
      fault = invalid_value("map", "map with a single key");
      return false;
    }
    const auto& [key, member] = *object.begin();
    if (!member.is_null()) {
      fault = invalid_type(member, "unit");
      return false;
    }
    index = match_text(key, texts);
    return true;
  }
  fault = invalid_type(value, "string or map");
  return false;
}

bool read_enum_index(const FastValue& value, std::initializer_list<std::string_view> texts,
                     std::size_t& index, std::string&) {
  if (value.is_string()) {
    index = match_text(value.text(), texts);
    return true;
  }
  if (!value.is_object()) return false;
  // Exactly one member in the text: a repeated key is left to the reference reader.
  FastValue::Cursor cursor(value);
  FastKey key;
  FastValue member;
  std::string_view text;
  if (!cursor.next(key, member) || !key.plain(text) || !member.is_null()) return false;
  FastKey extra_key;
  FastValue extra;
  // A Value has already merged repeated keys into one member, so {"a":null,"a":null} fails here
  // yet is accepted by the other overload.
  if (cursor.next(extra_key, extra)) return false;
  index = match_text(text, texts);
  return true;
}

}  // namespace varnel::json

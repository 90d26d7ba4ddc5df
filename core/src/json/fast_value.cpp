// FastValue and FastDocument on simdjson's DOM parser, and the tolerant decoders over them.
#include "json/fast_value.h"

#include <simdjson.h>

#include <cstring>
#include <type_traits>

#include "json/decoders.h"
#include "json/value.h"

namespace varnel::json {
namespace {

namespace dom = simdjson::dom;
using simdjson::internal::tape_ref;
using simdjson::internal::tape_type;

static_assert(simdjson::SIMDJSON_PADDING <= kFastReadPadding);

constexpr std::uint64_t kMaxSigned = static_cast<std::uint64_t>(INT64_MAX);

tape_ref tape(const void* doc, std::size_t index) {
  return tape_ref(static_cast<const dom::document*>(doc), index);
}

}  // namespace

struct FastDocument::Parser {
  dom::parser parser;
  dom::element root;
};

FastDocument::FastDocument() : parser_(std::make_unique<Parser>()) {}
FastDocument::~FastDocument() = default;

bool FastDocument::parse(std::string_view text, bool padded) {
  // The same nesting limit as the reference reader: 128 containers deep are read, 129 are not.
  if (parser_->parser.allocate(text.size(), kMaxDepth) != simdjson::SUCCESS) return false;
  auto result = parser_->parser.parse(text.data(), text.size(), !padded);
  if (result.error() != simdjson::SUCCESS) return false;
  parser_->root = result.value_unsafe();
  return true;
}

FastValue FastDocument::root() const {
  // The root element sits at tape index 1 of the parser's document.
  return FastValue(&parser_->parser.doc, 1);
}

Kind FastValue::kind() const {
  const auto t = tape(doc_, index_);
  switch (t.tape_ref_type()) {
    case tape_type::START_ARRAY:
      return Kind::Array;
    case tape_type::START_OBJECT:
      return Kind::Object;
    case tape_type::STRING:
      return Kind::String;
    case tape_type::INT64:
      return t.next_tape_value<std::int64_t>() < 0 ? Kind::Signed : Kind::Unsigned;
    case tape_type::UINT64:
      return Kind::Unsigned;
    case tape_type::DOUBLE:
      return Kind::Float;
    case tape_type::TRUE_VALUE:
    case tape_type::FALSE_VALUE:
      return Kind::Boolean;
    default:
      return Kind::Null;
  }
}

bool FastValue::is_integer_zero() const {
  const auto t = tape(doc_, index_);
  return t.tape_ref_type() == tape_type::INT64 && t.next_tape_value<std::int64_t>() == 0;
}

bool FastValue::boolean() const {
  return tape(doc_, index_).tape_ref_type() == tape_type::TRUE_VALUE;
}

std::uint64_t FastValue::unsigned_number() const {
  return tape(doc_, index_).next_tape_value<std::uint64_t>();
}

std::int64_t FastValue::signed_number() const {
  return tape(doc_, index_).next_tape_value<std::int64_t>();
}

double FastValue::float_number() const {
  return tape(doc_, index_).next_tape_value<double>();
}

std::string_view FastValue::text() const {
  return tape(doc_, index_).get_string_view();
}

std::size_t FastValue::size_hint() const {
  return tape(doc_, index_).scope_count();
}

FastValue::Cursor::Cursor(const FastValue& container)
    : doc_(container.doc_),
      index_(container.index_ + 1),
      end_(tape(container.doc_, container.index_).matching_brace_index() - 1) {}

bool FastValue::Cursor::next(FastValue& element) {
  if (index_ >= end_) return false;
  element = FastValue(doc_, index_);
  index_ = tape(doc_, index_).after_element();
  return true;
}

bool FastValue::Cursor::next(std::string_view& key, FastValue& member) {
  if (index_ >= end_) return false;
  key = tape(doc_, index_).get_string_view();
  member = FastValue(doc_, index_ + 1);
  index_ = tape(doc_, index_ + 1).after_element();
  return true;
}

std::optional<std::int64_t> flex_i64(const FastValue& value) {
  switch (value.kind()) {
    case Kind::Unsigned: {
      const auto v = value.unsigned_number();
      return v > kMaxSigned ? INT64_MAX : static_cast<std::int64_t>(v);
    }
    case Kind::Signed:
      return value.signed_number();
    case Kind::Float:
      return detail::integer_from_float(value.float_number());
    case Kind::String:
      return detail::integer_from_text(value.text());
    default:
      return std::nullopt;
  }
}

std::optional<bool> flex_bool(const FastValue& value) {
  switch (value.kind()) {
    case Kind::Boolean:
      return value.boolean();
    case Kind::Unsigned: {
      const auto v = value.unsigned_number();
      return v != 0 && v <= kMaxSigned;
    }
    case Kind::Signed:
      return true;
    case Kind::Float:
      return false;
    case Kind::String:
      return detail::flag_from_text(value.text());
    default:
      return std::nullopt;
  }
}

std::int64_t de_flexible_i64(const FastValue& value) {
  return flex_i64(value).value_or(0);
}
std::optional<std::int64_t> de_flexible_i64_opt(const FastValue& value) {
  return flex_i64(value);
}
bool de_flexible_bool(const FastValue& value) {
  return flex_bool(value).value_or(false);
}
std::optional<bool> de_flexible_bool_opt(const FastValue& value) {
  return flex_bool(value);
}

std::optional<double> de_flexible_f64_opt(const FastValue& value) {
  switch (value.kind()) {
    case Kind::Unsigned:
      return static_cast<double>(value.unsigned_number());
    case Kind::Signed:
      return static_cast<double>(value.signed_number());
    case Kind::Float:
      return value.float_number();
    case Kind::String:
      return parse_decimal_float(trim_unicode_space(value.text()));
    default:
      return std::nullopt;
  }
}

std::vector<std::string> de_flexible_string_vec(const FastValue& value) {
  std::vector<std::string> out;
  if (value.is_array()) {
    FastValue::Cursor cursor(value);
    for (FastValue element; cursor.next(element);) {
      if (element.is_string()) out.emplace_back(element.text());
    }
  } else if (value.is_string()) {
    detail::append_comma_pieces(value.text(), out);
  }
  return out;
}

}  // namespace varnel::json

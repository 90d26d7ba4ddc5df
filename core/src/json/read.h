// Reading records and enums from a JSON value or text: the entry points every caller uses.
//
// Each record and enum type declares, next to its definition,
//   template <class V> bool read_into(const V& value, T& out, std::string& fault);
// for V = json::Value and json::FastValue (VARNEL_JSON_READERS(T) instantiates both), which
// json::read<T> finds by argument-dependent lookup. It expects `out` default-constructed
// (unset fields keep their defaults) and leaves it unspecified when it fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/fast_value.h"
#include "json/record.h"
#include "json/result.h"
#include "json/value.h"

namespace varnel::json {

// Reads a record or enum of type T from a value: the record, or the fault text.
template <class T>
Result<T> read(const Value& value) {
  T out{};
  std::string fault;
  if (read_into(value, out, fault)) return out;
  return fail(std::move(fault));
}

// Reads a T from the whole of a parsed FastDocument; none when that fails for any reason
// (read<T> of the same text as a Value then gives the fault).
template <class T>
std::optional<T> read_fast(FastDocument& doc) {
  std::optional<T> out(std::in_place);
  std::string unused;
  if (read_into(doc.root(), *out, unused) && doc.complete()) return out;
  return std::nullopt;
}

// Parses the text and reads a T from it; a syntax fault carries its line and column.
// The text is read without a tree first; only a text that this refuses is read again as a
// Value, so faults read exactly as that reader words them. `padded`: kFastReadPadding
// readable bytes follow the text.
template <class T>
Result<T> read_text(std::string_view text, bool padded = false) {
  if constexpr (requires(const FastValue& v, T& out, std::string& fault) {
                  read_into(v, out, fault);
                }) {
    FastDocument doc;
    if (doc.parse(text, padded)) {
      if (auto record = read_fast<T>(doc)) return std::move(*record);
    }
  }
  auto value = parse(text);
  if (!value) return fail(std::move(value).error());
  return read<T>(*value);
}

// Null gives the empty list; an array gives its elements read as records of type R (an
// element's fault is the list's fault); anything else expects "a sequence".
template <class R>
Result<std::vector<R>> de_list_or_null(const Value& value) {
  std::vector<R> out;
  std::string fault;
  if (ListOrNull<R>::read(value, out, fault)) return out;
  return fail(std::move(fault));
}

}  // namespace varnel::json

// Instantiates the reader of T, defined as a template in the file that defines T, for both
// value kinds.
#define VARNEL_JSON_READERS(T)                                             \
  template bool read_into(const ::varnel::json::Value&, T&, std::string&); \
  template bool read_into(const ::varnel::json::FastValue&, T&, std::string&);

// Reading records and enums from a JSON value or text: the entry points every caller uses.
//
// Each record and enum type declares, next to its definition,
//   bool read_into(const json::Value& value, T& out, std::string& fault);
// which json::read<T> finds by argument-dependent lookup. It expects `out` default-constructed
// (unset fields keep their defaults) and leaves it unspecified when it fails.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Parses the text and reads a T from it; a syntax fault carries its line and column.
template <class T>
Result<T> read_text(std::string_view text) {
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

// The record reading rules: reading kinds, field tables, object and array forms, enums.
//
// A record's reader lists its fields in declaration order and hands them to read_record:
//   constexpr auto kFields = std::tuple{
//       required_field<FlexI64>("id", &Rec::id),
//       field<DisplayOpt>("last_message", &Rec::last_message, "last_message_body")};
//   return read_record(value, out, fault, "Rec", kFields);
// Unset fields keep the value the record's default member initialisers give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "json/decoders.h"
#include "json/display_text.h"
#include "json/faults.h"
#include "json/value.h"

namespace varnel::json {

// ---- Reading kinds: each reads one member value into its field, or sets the fault. ----

template <class T, T (*Decode)(const Value&)>
struct Tolerant {
  using type = T;
  static bool read(const Value& value, T& out, std::string&) {
    out = Decode(value);
    return true;
  }
};

using FlexI64 = Tolerant<std::int64_t, de_flexible_i64>;
using FlexI64Opt = Tolerant<std::optional<std::int64_t>, de_flexible_i64_opt>;
using FlexBool = Tolerant<bool, de_flexible_bool>;
using FlexBoolOpt = Tolerant<std::optional<bool>, de_flexible_bool_opt>;
using FlexF64Opt = Tolerant<std::optional<double>, de_flexible_f64_opt>;
using FlexStringVec = Tolerant<std::vector<std::string>, de_flexible_string_vec>;

// Plain text: a string only.
struct Text {
  using type = std::string;
  static bool read(const Value& value, std::string& out, std::string& fault) {
    if (!value.is_string()) {
      fault = invalid_type(value, "a string");
      return false;
    }
    out = value.get_ref<const std::string&>();
    return true;
  }
};

// Optional plain text: a string, or null for none.
struct TextOpt {
  using type = std::optional<std::string>;
  static bool read(const Value& value, type& out, std::string& fault) {
    if (value.is_null()) {
      out.reset();
      return true;
    }
    return Text::read(value, out.emplace(), fault);
  }
};

// Display text: a string without bidirectional controls, or null for none.
struct DisplayOpt {
  using type = std::optional<std::string>;
  static bool read(const Value& value, type& out, std::string& fault) {
    if (value.is_null()) {
      out.reset();
      return true;
    }
    if (!value.is_string()) {
      fault = invalid_type(value, "a string");
      return false;
    }
    const auto& text = value.get_ref<const std::string&>();
    if (has_bidi_controls(text)) {
      out = safe_display_text(text);
    } else {
      out = text;
    }
    return true;
  }
};

// A nested record or enum, read by its own read_into (found by argument-dependent lookup).
template <class T>
struct Nested {
  using type = T;
  static bool read(const Value& value, T& out, std::string& fault) {
    return read_into(value, out, fault);
  }
};

// An optional nested record or enum: null gives none.
template <class T>
struct NestedOpt {
  using type = std::optional<T>;
  static bool read(const Value& value, type& out, std::string& fault) {
    if (value.is_null()) {
      out.reset();
      return true;
    }
    return read_into(value, out.emplace(), fault);
  }
};

template <class R>
using Record = Nested<R>;
template <class R>
using RecordOpt = NestedOpt<R>;
template <class E>
using Enum = Nested<E>;
template <class E>
using EnumOpt = NestedOpt<E>;

// Plain list: an array only, each element read by the element kind.
template <class Elem>
struct List {
  using type = std::vector<typename Elem::type>;
  static bool read(const Value& value, type& out, std::string& fault) {
    if (!value.is_array()) {
      fault = invalid_type(value, "a sequence");
      return false;
    }
    return read_elements(value, out, fault);
  }
  static bool read_elements(const Value& value, type& out, std::string& fault) {
    const auto& array = value.get_ref<const Value::array_t&>();
    out.clear();
    out.reserve(array.size());
    for (const auto& element : array) {
      if (!Elem::read(element, out.emplace_back(), fault)) return false;
    }
    return true;
  }
};

// Optional plain list: an array, or null for none.
template <class Elem>
struct ListOpt {
  using type = std::optional<typename List<Elem>::type>;
  static bool read(const Value& value, type& out, std::string& fault) {
    if (value.is_null()) {
      out.reset();
      return true;
    }
    return List<Elem>::read(value, out.emplace(), fault);
  }
};

// A list of records that may also be null (giving the empty list).
template <class R>
struct ListOrNull {
  using type = std::vector<R>;
  static bool read(const Value& value, type& out, std::string& fault) {
    if (value.is_null()) {
      out.clear();
      return true;
    }
    return List<Record<R>>::read(value, out, fault);
  }
};

// ---- Field tables ----

template <class Kind, class Rec>
struct Field {
  using kind = Kind;
  std::string_view key;
  std::string_view alias;  // empty: none
  typename Kind::type Rec::*member;
  bool required;
};

template <class Kind, class Rec>
constexpr Field<Kind, Rec> required_field(std::string_view key, typename Kind::type Rec::*member) {
  return {key, {}, member, true};
}

template <class Kind, class Rec>
constexpr Field<Kind, Rec> field(std::string_view key, typename Kind::type Rec::*member,
                                 std::string_view alias = {}) {
  return {key, alias, member, false};
}

namespace detail {

// Records nested in the value being read: a value built elsewhere than by parse() may nest
// deeper than the reader's limit, and reading it must not recurse without bound.
inline thread_local std::size_t record_depth = 0;

struct DepthGuard {
  DepthGuard() { ++record_depth; }
  ~DepthGuard() { --record_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

template <class Rec, class Tuple, std::size_t... I>
bool read_member(std::string_view key, const Value& member, Rec& out, std::uint64_t& set,
                 std::string& fault, const Tuple& fields, std::index_sequence<I...>) {
  bool ok = true;
  auto try_field = [&](const auto& f, std::uint64_t bit) {
    if (key != f.key && (f.alias.empty() || key != f.alias)) return false;
    if (set & bit) {
      fault = duplicate_field(f.key);
      ok = false;
    } else {
      set |= bit;
      using Kind = typename std::decay_t<decltype(f)>::kind;
      ok = Kind::read(member, out.*(f.member), fault);
    }
    return true;
  };
  (try_field(std::get<I>(fields), std::uint64_t{1} << I) || ...);
  return ok;
}

template <class Rec, class Tuple, std::size_t... I>
bool check_required(std::uint64_t set, std::string& fault, const Tuple& fields,
                    std::index_sequence<I...>) {
  auto missing = [&](const auto& f, std::uint64_t bit) {
    if (!f.required || (set & bit)) return false;
    fault = missing_field(f.key);
    return true;
  };
  return !(missing(std::get<I>(fields), std::uint64_t{1} << I) || ...);
}

template <class Rec, class Tuple, std::size_t... I>
bool read_elements(const Value::array_t& array, Rec& out, std::string& fault, std::string_view name,
                   const Tuple& fields, std::index_sequence<I...>) {
  constexpr std::size_t count = sizeof...(I);
  bool ok = true;
  auto read_at = [&](const auto& f, std::size_t index) {
    if (index < array.size()) {
      using Kind = typename std::decay_t<decltype(f)>::kind;
      ok = Kind::read(array[index], out.*(f.member), fault);
      return !ok;
    }
    if (f.required) {
      fault = invalid_length(index, struct_length_expectation(name, count));
      ok = false;
    }
    return !ok;
  };
  (read_at(std::get<I>(fields), I) || ...);
  if (ok && array.size() > count) {
    fault = invalid_length(array.size(), "fewer elements in array");
    ok = false;
  }
  return ok;
}

}  // namespace detail

// Reads a record in the object form (members in key order, unknown keys skipped, duplicate
// fields and missing required fields are faults) or the array form (elements in field order).
template <class Rec, class... Fields>
bool read_record(const Value& value, Rec& out, std::string& fault, std::string_view name,
                 const std::tuple<Fields...>& fields) {
  static_assert(sizeof...(Fields) <= 64);
  constexpr auto indices = std::index_sequence_for<Fields...>{};
  detail::DepthGuard guard;
  if (detail::record_depth > kMaxDepth) {
    fault = "recursion limit exceeded";
    return false;
  }
  if (value.is_object()) {
    std::uint64_t set = 0;
    for (const auto& [key, member] : value.get_ref<const Value::object_t&>()) {
      if (!detail::read_member(key, member, out, set, fault, fields, indices)) return false;
    }
    return detail::check_required<Rec>(set, fault, fields, indices);
  }
  if (value.is_array()) {
    return detail::read_elements(value.get_ref<const Value::array_t&>(), out, fault, name, fields,
                                 indices);
  }
  fault = invalid_type(value, struct_expectation(name));
  return false;
}

// Reads an enum's case index: a string or a one-member object whose value is null. Texts match
// byte for byte; any other text gives texts.size(), the index of the catch-all case.
bool read_enum_index(const Value& value, std::initializer_list<std::string_view> texts,
                     std::size_t& index, std::string& fault);

template <class E>
bool read_enum(const Value& value, E& out, std::string& fault,
               std::initializer_list<std::string_view> texts) {
  std::size_t index = 0;
  if (!read_enum_index(value, texts, index, fault)) return false;
  out = static_cast<E>(index);
  return true;
}

}  // namespace varnel::json

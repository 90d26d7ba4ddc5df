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
#include "json/fast_value.h"
#include "json/faults.h"
#include "json/value.h"

namespace varnel::json {

// ---- Reading kinds: each reads one member value into its field, or sets the fault. ----
//
// Every kind reads a Value (the reference reader, with the exact fault texts) and a FastValue
// (the reader without a tree, which only says that it failed: its caller then reads the text
// again with the reference reader for the fault).

inline std::string_view text_of(const Value& value) {
  return value.get_ref<const std::string&>();
}
inline std::string_view text_of(const FastValue& value) {
  return value.text();
}
inline std::string invalid_type(const FastValue&, std::string_view) {
  return {};
}

#define VARNEL_JSON_TOLERANT_KIND(Name, T, decode)              \
  struct Name {                                                 \
    using type = T;                                             \
    template <class V>                                          \
    static bool read(const V& value, type& out, std::string&) { \
      out = decode(value);                                      \
      return true;                                              \
    }                                                           \
  };
VARNEL_JSON_TOLERANT_KIND(FlexI64, std::int64_t, de_flexible_i64)
VARNEL_JSON_TOLERANT_KIND(FlexI64Opt, std::optional<std::int64_t>, de_flexible_i64_opt)
VARNEL_JSON_TOLERANT_KIND(FlexBool, bool, de_flexible_bool)
VARNEL_JSON_TOLERANT_KIND(FlexBoolOpt, std::optional<bool>, de_flexible_bool_opt)
VARNEL_JSON_TOLERANT_KIND(FlexStringVec, std::vector<std::string>, de_flexible_string_vec)
#undef VARNEL_JSON_TOLERANT_KIND

// The float of a literal 0 depends on whether it was written "-0", which only a Value knows.
struct FlexF64Opt {
  using type = std::optional<double>;
  static bool read(const Value& value, type& out, std::string&) {
    out = de_flexible_f64_opt(value);
    return true;
  }
  static bool read(const FastValue& value, type& out, std::string&) {
    if (value.is_integer_zero()) return false;
    out = de_flexible_f64_opt(value);
    return true;
  }
};

// Plain text: a string only.
struct Text {
  using type = std::string;
  template <class V>
  static bool read(const V& value, std::string& out, std::string& fault) {
    if (!value.is_string()) {
      fault = invalid_type(value, "a string");
      return false;
    }
    out = text_of(value);
    return true;
  }
};

// Optional plain text: a string, or null for none.
struct TextOpt {
  using type = std::optional<std::string>;
  template <class V>
  static bool read(const V& value, type& out, std::string& fault) {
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
  template <class V>
  static bool read(const V& value, type& out, std::string& fault) {
    if (value.is_null()) {
      out.reset();
      return true;
    }
    if (!value.is_string()) {
      fault = invalid_type(value, "a string");
      return false;
    }
    const std::string_view text = text_of(value);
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
  template <class V>
  static bool read(const V& value, T& out, std::string& fault) {
    return read_into(value, out, fault);
  }
};

// An optional nested record or enum: null gives none.
template <class T>
struct NestedOpt {
  using type = std::optional<T>;
  template <class V>
  static bool read(const V& value, type& out, std::string& fault) {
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
  template <class V>
  static bool read(const V& value, type& out, std::string& fault) {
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
  static bool read_elements(const FastValue& value, type& out, std::string& fault) {
    out.clear();
    out.reserve(value.reserve_hint(sizeof(typename Elem::type)));
    FastValue::Cursor cursor(value);
    for (FastValue element; cursor.next(element);) {
      if (!Elem::read(element, out.emplace_back(), fault)) return false;
    }
    return true;
  }
};

// Optional plain list: an array, or null for none.
template <class Elem>
struct ListOpt {
  using type = std::optional<typename List<Elem>::type>;
  template <class V>
  static bool read(const V& value, type& out, std::string& fault) {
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
  template <class V>
  static bool read(const V& value, type& out, std::string& fault) {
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

namespace detail {

// The keys of a field table, for finding a member's field by its key at run time.
template <std::size_t N>
struct FieldKeys {
  std::string_view keys[N];
  std::string_view aliases[N];
  std::size_t next = 0;  // where the search starts: servers send fields in a steady order

  template <class Tuple, std::size_t... I>
  explicit FieldKeys(const Tuple& fields, std::index_sequence<I...>)
      : keys{std::get<I>(fields).key...}, aliases{std::get<I>(fields).alias...} {}

  // The field of that key or alias; -1 for none; -2 for a key with an escape, which only the
  // reference reader can tell.
  int find(const FastKey& key) {
    for (std::size_t n = 0; n < N; ++n) {
      const std::size_t i = next + n < N ? next + n : next + n - N;
      if (key.is(keys[i])) {
        next = i + 1 < N ? i + 1 : 0;
        return static_cast<int>(i);
      }
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (!aliases[i].empty() && key.is(aliases[i])) return static_cast<int>(i);
    }
    std::string_view text;
    return key.plain(text) ? -1 : -2;
  }
};

// Reads `member` into field `index`.
template <class Rec, class Tuple, std::size_t... I>
bool read_fast_field(std::size_t index, const FastValue& member, Rec& out, std::string& fault,
                     const Tuple& fields, std::index_sequence<I...>) {
  bool ok = false;
  auto read_at = [&](const auto& f) {
    using Kind = typename std::decay_t<decltype(f)>::kind;
    ok = Kind::read(member, out.*(f.member), fault);
    return true;
  };
  ((I == index && read_at(std::get<I>(fields))) || ...);
  return ok;
}

}  // namespace detail

// The same rules over a FastValue, which only says whether the read succeeded. Members come in
// text order and each is read as it comes: since every member is read independently, the
// order of reading changes no successful result. A field met twice (its key repeated, or beside
// its alias) is left to the reference reader, as is anything that reader would refuse.
template <class Rec, class... Fields>
bool read_record(const FastValue& value, Rec& out, std::string& fault, std::string_view,
                 const std::tuple<Fields...>& fields) {
  static_assert(sizeof...(Fields) <= 64);
  constexpr auto indices = std::index_sequence_for<Fields...>{};
  detail::DepthGuard guard;
  if (detail::record_depth > kMaxDepth) return false;
  if (value.is_object()) {
    FastValue::Cursor cursor(value);
    detail::FieldKeys<sizeof...(Fields)> keys(fields, indices);
    std::uint64_t set = 0;
    FastKey key;
    for (FastValue member; cursor.next(key, member);) {
      const int index = keys.find(key);
      if (index == -1) continue;
      if (index < 0) return false;
      const std::uint64_t bit = std::uint64_t{1} << index;
      if ((set & bit) ||
          !detail::read_fast_field(std::size_t(index), member, out, fault, fields, indices)) {
        return false;
      }
      set |= bit;
    }
    return detail::check_required<Rec>(set, fault, fields, indices);
  }
  if (value.is_array()) {
    FastValue::Cursor cursor(value);
    auto read_next = [&](const auto& f) {
      using Kind = typename std::decay_t<decltype(f)>::kind;
      FastValue element;
      if (cursor.next(element)) return Kind::read(element, out.*(f.member), fault);
      return !f.required;
    };
    const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (read_next(std::get<I>(fields)) && ...);
    }
    (indices);
    FastValue extra;
    return ok && !cursor.next(extra);
  }
  return false;
}

// Reads an enum's case index: a string or a one-member object whose value is null. Texts match
// byte for byte; any other text gives texts.size(), the index of the catch-all case.
bool read_enum_index(const Value& value, std::initializer_list<std::string_view> texts,
                     std::size_t& index, std::string& fault);

bool read_enum_index(const FastValue& value, std::initializer_list<std::string_view> texts,
                     std::size_t& index, std::string& fault);

template <class V, class E>
bool read_enum(const V& value, E& out, std::string& fault,
               std::initializer_list<std::string_view> texts) {
  std::size_t index = 0;
  if (!read_enum_index(value, texts, index, fault)) return false;
  out = static_cast<E>(index);
  return true;
}

}  // namespace varnel::json

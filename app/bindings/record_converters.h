// Converters, partial reads and hashing of the interface records, field by field in declaration
// order.
#pragma once

#include <QHashFunctions>
#include <concepts>
#include <tuple>
#include <type_traits>
#include <utility>

#include "bindings/converters.h"
#include "bindings/records.h"

namespace varnel::app::bindings {

template <typename T>
concept InterfaceRecord = requires(T& value) {
  value.fields();
};

template <InterfaceRecord R>
struct FfiConverter<R> : BufferConverter<R> {
  static R read(ByteReader& reader) {
    R value{};
    std::apply(
        [&](auto&... field) {
          ((field = FfiConverter<std::remove_cvref_t<decltype(field)>>::read(reader)), ...);
        },
        value.fields());
    return value;
  }
  static void write(const R& value, ByteWriter& writer) {
    std::apply(
        [&](const auto&... field) {
          (FfiConverter<std::remove_cvref_t<decltype(field)>>::write(field, writer), ...);
        },
        value.fields());
  }
};

// Passing over a value in the byte format without building it; texts are checked as a read
// checks them, and a value that does not fit fails as its read would.
template <typename T>
struct FfiSkip;

template <typename T>
requires(std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t> || std::is_same_v<T, uint32_t> ||
         std::is_same_v<T, double>) struct FfiSkip<T> {
  static void skip(ByteReader& reader) { reader.readView(sizeof(T)); }
};

template <>
struct FfiSkip<bool> {
  static void skip(ByteReader& reader) { reader.readView(1); }
};

template <>
struct FfiSkip<QString> {
  static void skip(ByteReader& reader) {
    const size_t n = reader.readCount();
    checkUtf8OrDie(reinterpret_cast<const uint8_t*>(reader.readView(n).data()), n);
  }
};

template <>
struct FfiSkip<QByteArray> {
  static void skip(ByteReader& reader) { reader.readView(reader.readCount()); }
};

template <typename T>
struct FfiSkip<std::optional<T>> {
  static void skip(ByteReader& reader) {
    switch (reader.readInt<int8_t>()) {
      case 0:
        return;
      case 1:
        return FfiSkip<T>::skip(reader);
      default:
        throw BindingError::unexpectedOptionalTag();
    }
  }
};

template <typename T>
struct FfiSkip<QList<T>> {
  static void skip(ByteReader& reader) {
    const size_t count = reader.readCount();
    for (size_t i = 0; i < count; ++i) FfiSkip<T>::skip(reader);
  }
};

template <InterfaceRecord R>
struct FfiSkip<R> {
  static void skip(ByteReader& reader) {
    using Fields = decltype(std::declval<R&>().fields());
    [&]<size_t... I>(std::index_sequence<I...>) {
      (FfiSkip<std::remove_cvref_t<std::tuple_element_t<I, Fields>>>::skip(reader), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Fields>>());
  }
};

// A record read for a few of its fields, `Kept` (pointers to members): the others are passed
// over unbuilt and keep their initial value. For long answers of which the caller keeps little.
template <InterfaceRecord R, auto... Kept>
struct FfiPartialConverter {
  static R read(ByteReader& reader) {
    R value{};
    std::apply([&](auto&... field) { (readOrSkip(reader, value, field), ...); }, value.fields());
    return value;
  }
  // What a read leaves of `value`: the fields not kept get their initial value.
  static void keepOnly(R& value) {
    std::apply(
        [&](auto&... field) {
          ((isKept(value, field) ? void() : void(field = std::remove_cvref_t<decltype(field)>{})),
           ...);
        },
        value.fields());
  }

 private:
  template <typename F>
  static bool isKept(const R& value, const F& field) {
    return ((static_cast<const void*>(&(value.*Kept)) == static_cast<const void*>(&field)) || ...);
  }
  template <typename F>
  static void readOrSkip(ByteReader& reader, const R& value, F& field) {
    if (isKept(value, field)) {
      field = FfiConverter<F>::read(reader);
    } else {
      FfiSkip<F>::skip(reader);
    }
  }
};

// Hashing that agrees with equality: an optional adds its presence, then its value; a list its
// count, then its elements; +0 and -0 hash alike.
namespace hashing {

inline size_t combine(size_t seed, size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

inline size_t add(size_t seed, int64_t value) {
  return combine(seed, qHash(value));
}
inline size_t add(size_t seed, uint32_t value) {
  return combine(seed, qHash(value));
}
inline size_t add(size_t seed, bool value) {
  return combine(seed, value ? 1 : 0);
}
inline size_t add(size_t seed, double value) {
  return combine(seed, qHash(value == 0.0 ? 0.0 : value));
}
inline size_t add(size_t seed, const QString& value) {
  return combine(seed, qHash(value));
}

template <InterfaceRecord R>
size_t add(size_t seed, const R& value);

template <typename T>
size_t add(size_t seed, const std::optional<T>& value) {
  seed = add(seed, value.has_value());
  return value ? add(seed, *value) : seed;
}

template <typename T>
size_t add(size_t seed, const QList<T>& items) {
  seed = add(seed, static_cast<int64_t>(items.size()));
  for (const T& item : items) seed = add(seed, item);
  return seed;
}

template <InterfaceRecord R>
size_t add(size_t seed, const R& value) {
  std::apply([&](const auto&... field) { ((seed = add(seed, field)), ...); }, value.fields());
  return seed;
}

}  // namespace hashing

template <InterfaceRecord R>
size_t qHash(const R& value, size_t seed) {
  return hashing::add(seed, value);
}

// The named converters and lift/lower functions of every record.
#define VARNEL_RECORD_CONVERTER_NAMES(R)                                                \
  using FfiConverterType##R = FfiConverter<R>;                                          \
  inline R FfiConverterType##R##_lift(CoreLibrary& library, ByteBuffer buffer) {        \
    return FfiConverter<R>::lift(library, buffer);                                      \
  }                                                                                     \
  inline ByteBuffer FfiConverterType##R##_lower(CoreLibrary& library, const R& value) { \
    return FfiConverter<R>::lower(library, value);                                      \
  }
VARNEL_FOR_EACH_RECORD(VARNEL_RECORD_CONVERTER_NAMES)
#undef VARNEL_RECORD_CONVERTER_NAMES

using FfiConverterSequenceTypeFfiAccount = FfiConverter<QList<FfiAccount>>;
using FfiConverterSequenceTypeFfiAgentTokenInfo = FfiConverter<QList<FfiAgentTokenInfo>>;
using FfiConverterSequenceTypeFfiAgentUser = FfiConverter<QList<FfiAgentUser>>;
using FfiConverterSequenceTypeFfiCannedResponse = FfiConverter<QList<FfiCannedResponse>>;
using FfiConverterSequenceTypeFfiDepartment = FfiConverter<QList<FfiDepartment>>;
using FfiConverterSequenceTypeFfiDepartmentMember = FfiConverter<QList<FfiDepartmentMember>>;
using FfiConverterSequenceTypeFfiKbArticle = FfiConverter<QList<FfiKbArticle>>;
using FfiConverterSequenceTypeFfiKbCategory = FfiConverter<QList<FfiKbCategory>>;
using FfiConverterSequenceTypeFfiMessage = FfiConverter<QList<FfiMessage>>;
using FfiConverterSequenceTypeFfiSession = FfiConverter<QList<FfiSession>>;

}  // namespace varnel::app::bindings

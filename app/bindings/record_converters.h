// Converters and hashing of the interface records, field by field in declaration order.
#pragma once

#include <QHashFunctions>
#include <concepts>
#include <tuple>
#include <type_traits>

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

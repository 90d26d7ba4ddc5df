// Shared bodies of the object wrappers and interface functions: lowering arguments in call order
// inside makeCoreCall, and giving a fatal end to calls that have no failure path.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

#include "bindings/converters.h"
#include "bindings/core_call.h"
#include "bindings/fatal.h"

namespace varnel::app::bindings {

inline int64_t lowerArg(CoreLibrary&, int64_t value) {
  return value;
}
inline int8_t lowerArg(CoreLibrary&, bool value) {
  return FfiConverter<bool>::lower(value);
}
inline uint64_t lowerArg(CoreLibrary&, uint64_t listenerHandle) {
  return listenerHandle;
}
inline ByteBuffer lowerArg(CoreLibrary& library, const QString& value) {
  return FfiConverterString::lower(library, value);
}
template <typename T>
ByteBuffer lowerArg(CoreLibrary& library, const std::optional<T>& value) {
  return FfiConverter<std::optional<T>>::lower(library, value);
}
template <typename T>
ByteBuffer lowerArg(CoreLibrary& library, const QList<T>& value) {
  return FfiConverter<QList<T>>::lower(library, value);
}
inline ByteBuffer lowerArg(CoreLibrary& library, const QByteArray& value) {
  return FfiConverterData::lower(library, value);
}

template <typename Entry>
Entry requireEntry(Entry entry, const char* name) {
  if (entry == nullptr) {
    fatalError(std::string("the core library has no entry for ") + name);
  }
  return entry;
}

// Calls `entry` through makeCoreCall: first `receiver()` (the cloned object pointer), then each
// argument lowered in order, then the entry with the status. Braced initialisation fixes the
// left-to-right order of the clone and the lowerings.
template <typename Entry, typename Receiver, typename... Args>
auto callMethod(CoreLibrary& library, ErrorHandler handler, Entry entry, Receiver&& receiver,
                const Args&... args) {
  return makeCoreCall(library, handler, [&](CallStatus* status) {
    std::tuple lowered{receiver(), lowerArg(library, args)...};
    return std::apply([&](auto... values) { return entry(values..., status); }, lowered);
  });
}

// The same without a receiver, for constructors and interface functions.
template <typename Entry, typename... Args>
auto callFunction(CoreLibrary& library, ErrorHandler handler, Entry entry, const Args&... args) {
  return makeCoreCall(library, handler, [&](CallStatus* status) {
    std::tuple<decltype(lowerArg(library, args))...> lowered{lowerArg(library, args)...};
    return std::apply([&](auto... values) { return entry(values..., status); }, lowered);
  });
}

}  // namespace varnel::app::bindings

// Converters that pass a core object as a value. No operation carries an object inside a
// record or a list; constructors take their returned pointer directly.
#pragma once

#include <cstdint>
#include <memory>

#include "bindings/byte_stream.h"
#include "bindings/ffi_accounts.h"
#include "bindings/ffi_client.h"
#include "bindings/ffi_web_socket.h"

namespace varnel::app::bindings {

template <typename Wrapper, typename Raw>
struct ObjectConverter {
  // A new wrapper that owns `pointer`.
  static std::shared_ptr<Wrapper> lift(CoreLibrary& library, Raw* pointer) {
    return std::make_shared<Wrapper>(UnsafeFromRawPointer{}, pointer, library);
  }
  static Raw* lower(Wrapper& wrapper) { return wrapper.clonePointer(); }
  static std::shared_ptr<Wrapper> read(CoreLibrary& library, ByteReader& reader) {
    const uint64_t value = reader.readInt<uint64_t>();
    if (value == 0) throw BindingError::unexpectedNullPointer();
    return lift(library, reinterpret_cast<Raw*>(static_cast<uintptr_t>(value)));
  }
  static void write(Wrapper& wrapper, ByteWriter& writer) {
    writer.writeInt<uint64_t>(reinterpret_cast<uintptr_t>(wrapper.clonePointer()));
  }
};

using FfiConverterTypeFfiClient = ObjectConverter<FfiClient, VarnelFfiClient>;
using FfiConverterTypeFfiAccounts = ObjectConverter<FfiAccounts, VarnelFfiAccounts>;
using FfiConverterTypeFfiWebSocket = ObjectConverter<FfiWebSocket, VarnelFfiWebSocket>;

}  // namespace varnel::app::bindings

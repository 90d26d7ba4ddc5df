/*
 * Holds one reference to a core socket object and forwards start and stop to it. The core calls
 * run inside orFatal, so a failure ends the process instead of reaching the caller. start and stop
 * hand the core a fresh clone, while pointer_ stays with the wrapper until the destructor frees
 * it.
 */
#include "bindings/ffi_web_socket.h"

#include "bindings/object_call.h"

namespace varnel::app::bindings {

// A listener crosses as a new handle in the listener table, taken in call order.
inline uint64_t lowerArg(CoreLibrary&, const std::shared_ptr<FfiWsListener>& listener) {
  // The copy stored in HandleMap keeps the listener alive until the handle is removed, even if the
  // caller drops its own reference.
  return FfiConverterCallbackInterfaceFfiWsListener::lower(listener);
}

// Takes over the reference behind pointer: the destructor frees it, so the caller must not.
FfiWebSocket::FfiWebSocket(UnsafeFromRawPointer, VarnelFfiWebSocket* pointer, CoreLibrary& library)
    : library_(&library), pointer_(pointer) {}

// Leaves both pointers null, so the destructor frees nothing. start, stop and clonePointer
// dereference library_, so use this only where they are overridden.
FfiWebSocket::FfiWebSocket(NoPointer) : library_(nullptr), pointer_(nullptr) {}

FfiWebSocket::FfiWebSocket(const QString& relayUrl, const QString& token, CoreLibrary& library)
    : FfiWebSocket(UnsafeFromRawPointer{}, orFatal([&] {
                     return callFunction(
                         library, nullptr,
                         requireEntry(library.ops().ctor_ffiwebsocket_new, "FfiWebSocket.new"),
                         relayUrl, token);
                   }),
                   library) {}

FfiWebSocket::~FfiWebSocket() {
  if (pointer_ == nullptr) return;
  orFatal([&] {
    makeCoreCall(*library_, nullptr, [&](CallStatus* status) {
      requireEntry(library_->ops().free_ffiwebsocket, "FfiWebSocket.free")(pointer_, status);
    });
  });
}

VarnelFfiWebSocket* FfiWebSocket::clonePointer() {
  return orFatal([&] {
    return makeCoreCall(*library_, nullptr, [&](CallStatus* status) {
      return requireEntry(library_->ops().clone_ffiwebsocket, "FfiWebSocket.clone")(pointer_,
                                                                                    status);
    });
  });
}

void FfiWebSocket::start(std::shared_ptr<FfiWsListener> listener) {
  orFatal([&] {
    callMethod(
        *library_, nullptr, requireEntry(library_->ops().ffiwebsocket_start, "start"),
        [this] { return clonePointer(); }, listener);
  });
}

void FfiWebSocket::stop() {
  orFatal([&] {
    callMethod(*library_, nullptr, requireEntry(library_->ops().ffiwebsocket_stop, "stop"),
               [this] { return clonePointer(); });
  });
}

}  // namespace varnel::app::bindings

// Exported entries of FfiWebSocket: constructor, clone and free, start and stop.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "ffi/call.h"
#include "ffi/listener_forwarding.h"
#include "ffi/object_entries.h"
#include "ffi/socket_object.h"
#include "ffi/socket_test_timing.h"
#include "varnel/core.h"

using namespace varnel::ffi;

namespace {
using Self = HandedRef<FfiWebSocket, VarnelFfiWebSocket>;
}  // namespace

VARNEL_DEFINE_OBJECT_ENTRIES(ffiwebsocket, FfiWebSocket, FfiWebSocket)

VARNEL_EXPORT VarnelFfiWebSocket* VARNEL_SYM_CONSTRUCTOR(ffiwebsocket,
                                                         new)(ByteBuffer relay_url,
                                                              ByteBuffer token,
                                                              CallStatus* call_status) {
  ArgBuffer relay_url_arg(relay_url);
  ArgBuffer token_arg(token);
  return call_entry<VarnelFfiWebSocket*>("new", call_status, [&] {
    std::string url = lift_string(relay_url_arg, "relay_url");
    std::string bearer = lift_string(token_arg, "token");
#ifdef VARNEL_TEST_HOOKS
    // The overrides are read once, at construction: a default WsTiming takes over each nonzero
    // override, and a later change does not reach this socket.
    return new_object<VarnelFfiWebSocket, FfiWebSocket>(std::move(url), std::move(bearer),
                                                        with_socket_test_timing({}));
#else
    return new_object<VarnelFfiWebSocket, FfiWebSocket>(std::move(url), std::move(bearer));
#endif
  });
}

VARNEL_EXPORT void VARNEL_SYM_METHOD(ffiwebsocket, start)(VarnelFfiWebSocket* object,
                                                          uint64_t listener,
                                                          CallStatus* call_status) {
  call_entry<void>("start", call_status, [&] {
    Self self(object);
    // The handler exists before start decides whether to make a thread, so start owns it in either
    // case and drops it when the slot already holds a thread or the call comes from the socket's
    // own thread.
    self->start(std::make_unique<FfiWsListenerHandler>(listener));
  });
}

VARNEL_EXPORT void VARNEL_SYM_METHOD(ffiwebsocket, stop)(VarnelFfiWebSocket* object,
                                                         CallStatus* call_status) {
  call_entry<void>("stop", call_status, [&] {
    Self self(object);
    // Waits for the socket thread to end, unless the listener makes this call on that thread; then
    // only the flag is set. After a joining stop the slot is empty and start can make a new
    // thread.
    self->stop();
  });
}

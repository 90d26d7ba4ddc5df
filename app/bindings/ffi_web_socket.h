// FfiWebSocket: one live event socket, a wrapper owning one reference to the core's object, and
// FfiWebSocketProtocol, the interface callers may substitute. No operation fails.
#pragma once

#include <QString>
#include <memory>

#include "bindings/core_library.h"
#include "bindings/ffi_client.h"
#include "bindings/listener.h"

namespace varnel::app::bindings {

class FfiWebSocketProtocol {
 public:
  virtual ~FfiWebSocketProtocol() = default;
  // Starts the socket thread, which reports to `listener`; while a thread is held (until the
  // next stop) the listener is released at once and nothing else happens.
  virtual void start(std::shared_ptr<FfiWsListener> listener) = 0;
  // Stops and waits for the socket thread; returns at once when none was started.
  virtual void stop() = 0;
};

// Dropping the wrapper does not stop a running socket: call stop first.
class FfiWebSocket : public FfiWebSocketProtocol {
 public:
  FfiWebSocket(UnsafeFromRawPointer, VarnelFfiWebSocket* pointer,
               CoreLibrary& library = CoreLibrary::linked());
  explicit FfiWebSocket(NoPointer);
  FfiWebSocket(const QString& relayUrl, const QString& token,
               CoreLibrary& library = CoreLibrary::linked());
  ~FfiWebSocket() override;
  FfiWebSocket(const FfiWebSocket&) = delete;
  FfiWebSocket& operator=(const FfiWebSocket&) = delete;

  virtual VarnelFfiWebSocket* clonePointer();

  void start(std::shared_ptr<FfiWsListener> listener) override;
  void stop() override;

 private:
  CoreLibrary* library_;
  VarnelFfiWebSocket* pointer_;
};

}  // namespace varnel::app::bindings

// The live-event listener: the interface the core's socket threads call, the handle table that
// maps the core's handles to listeners, and WsBridge, the session model's listener.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "bindings/records.h"

namespace varnel::app::bindings {

class ByteReader;

// Called on a socket thread, one event at a time. Implementations must not block on the main
// thread (it may be waiting in that socket's stop) and must not stop their own socket.
class FfiWsListener {
 public:
  virtual ~FfiWsListener() = default;
  virtual void onConnected() = 0;
  virtual void onDisconnected() = 0;
  virtual void onSessionQueued(int64_t sessionId) = 0;
  virtual void onSessionAssigned(int64_t sessionId, std::optional<int64_t> agentId) = 0;
  virtual void onSessionTransferred(int64_t sessionId, std::optional<int64_t> fromAgentId,
                                    std::optional<int64_t> toAgentId) = 0;
  virtual void onSessionClosed(int64_t sessionId) = 0;
  virtual void onMessage(int64_t sessionId, const FfiMessage& message) = 0;
};

// The process-wide table from the handles the core holds to the listeners they stand for.
// Handles start at 1 and are never reused. The lock is held only for the table operation.
class HandleMap {
 public:
  static HandleMap& shared();

  uint64_t insert(std::shared_ptr<FfiWsListener> listener);
  // Throws BindingError::unexpectedStaleHandle for a handle that is not in the table.
  std::shared_ptr<FfiWsListener> get(uint64_t handle);
  std::shared_ptr<FfiWsListener> remove(uint64_t handle);

  size_t size();
  bool contains(uint64_t handle);

 private:
  std::mutex lock_;
  std::unordered_map<uint64_t, std::shared_ptr<FfiWsListener>> map_;
  uint64_t currentHandle_ = 1;
};

// The listener converter: a listener crosses the boundary as a handle in the HandleMap.
struct FfiConverterCallbackInterfaceFfiWsListener {
  // Registers the listener under a new handle.
  static uint64_t lower(std::shared_ptr<FfiWsListener> listener);
  // An 8-byte handle, looked up in the table (no operation carries a listener in a buffer).
  static std::shared_ptr<FfiWsListener> read(ByteReader& reader);
};

// Forwards live events to the closures the session model installs before the socket starts.
// The closures run on the socket thread as they are; they must only hand work to the main
// thread and return.
class WsBridge final : public FfiWsListener {
 public:
  std::function<void(bool connected)> onConnectedChange;
  std::function<void(int64_t sessionId)> onSessionChange;
  // The message closure (named apart from the listener operation it serves).
  std::function<void(int64_t sessionId, const FfiMessage& message)> onMessageReceived;

  void onConnected() override;
  void onDisconnected() override;
  void onSessionQueued(int64_t sessionId) override;
  void onSessionAssigned(int64_t sessionId, std::optional<int64_t> agentId) override;
  void onSessionTransferred(int64_t sessionId, std::optional<int64_t> fromAgentId,
                            std::optional<int64_t> toAgentId) override;
  void onSessionClosed(int64_t sessionId) override;
  void onMessage(int64_t sessionId, const FfiMessage& message) override;
};

}  // namespace varnel::app::bindings

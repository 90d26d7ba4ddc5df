// The socket listener seen from the core: events turned into listener operations, and the
// forwarding of each operation through the user interface's registered listener table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "ffi/records.h"
#include "net/ws/ws_event.h"

namespace varnel::ffi {

// The listener the user interface implements. Operations run on a socket thread; a fault thrown
// by one ends that thread.
class FfiWsListener {
 public:
  virtual ~FfiWsListener() = default;
  virtual void on_connected() = 0;
  virtual void on_disconnected() = 0;
  virtual void on_session_queued(std::int64_t session_id) = 0;
  virtual void on_session_assigned(std::int64_t session_id,
                                   std::optional<std::int64_t> agent_id) = 0;
  virtual void on_session_transferred(std::int64_t session_id,
                                      std::optional<std::int64_t> from_agent_id,
                                      std::optional<std::int64_t> to_agent_id) = 0;
  virtual void on_session_closed(std::int64_t session_id) = 0;
  virtual void on_message(std::int64_t session_id, FfiMessage message) = 0;
};

// A user-interface listener behind its handle: each operation calls the table entry of its slot;
// a status that comes back non-zero, or an empty table, is a Fault. Dropping the handler calls
// the release entry with the handle exactly once.
class FfiWsListenerHandler final : public FfiWsListener {
 public:
  explicit FfiWsListenerHandler(std::uint64_t handle) noexcept : handle_(handle) {}
  FfiWsListenerHandler(const FfiWsListenerHandler&) = delete;
  FfiWsListenerHandler& operator=(const FfiWsListenerHandler&) = delete;
  ~FfiWsListenerHandler() override;

  void on_connected() override;
  void on_disconnected() override;
  void on_session_queued(std::int64_t session_id) override;
  void on_session_assigned(std::int64_t session_id, std::optional<std::int64_t> agent_id) override;
  void on_session_transferred(std::int64_t session_id, std::optional<std::int64_t> from_agent_id,
                              std::optional<std::int64_t> to_agent_id) override;
  void on_session_closed(std::int64_t session_id) override;
  void on_message(std::int64_t session_id, FfiMessage message) override;

 private:
  std::uint64_t handle_;
};

// Adapts a listener to the socket thread: one listener operation per event.
class ForeignListener final : public net::ws::WsListener {
 public:
  explicit ForeignListener(std::unique_ptr<FfiWsListener> listener) noexcept
      : listener_(std::move(listener)) {}

  void on_event(net::ws::WsEvent event) override;

 private:
  std::unique_ptr<FfiWsListener> listener_;
};

}  // namespace varnel::ffi

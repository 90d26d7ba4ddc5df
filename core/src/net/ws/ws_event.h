// Events of the live socket and the listener that receives them.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "models/message.h"

namespace varnel::net::ws {

// One socket event. The cases sit in value; every session id is at least 1.
struct WsEvent {
  // The connection is open and the subscribe message was sent.
  struct Connected {};
  // A connection that had reported Connected ended.
  struct Disconnected {};
  struct Queued {
    std::int64_t session_id = 0;
  };
  struct Assigned {
    std::int64_t session_id = 0;
    std::optional<std::int64_t> agent_id;
  };
  struct Transferred {
    std::int64_t session_id = 0;
    std::optional<std::int64_t> from_agent_id;
    std::optional<std::int64_t> to_agent_id;
  };
  struct Closed {
    std::int64_t session_id = 0;
  };
  struct Message {
    std::int64_t session_id = 0;
    models::Message message;
  };

  using Value =
      std::variant<Connected, Disconnected, Queued, Assigned, Transferred, Closed, Message>;

  template <class Case>
  requires std::is_constructible_v<Value, Case&&> WsEvent(Case&& event)
      : value(std::forward<Case>(event)) {}  // NOLINT: implicit by design

  Value value;
};

// Receives the events of one socket, synchronously on its thread, one at a time in frame order.
// The socket reads nothing while on_event runs. An exception thrown by on_event ends the
// socket's run at once: no further event, no close frame, no reconnect.
class WsListener {
 public:
  virtual ~WsListener() = default;
  virtual void on_event(WsEvent event) = 0;
};

}  // namespace varnel::net::ws

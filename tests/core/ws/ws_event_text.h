// Short texts for socket events, so tests compare and print them easily.
#pragma once

#include <string>
#include <variant>

#include "net/ws/ws_event.h"

namespace varnel::net::ws {

// An absent id prints as "-", so an assigned event without an agent gives "assigned 8 agent=-" and
// a test can tell it from every real number.
inline std::string describe_id(const std::optional<std::int64_t>& id) {
  return id ? std::to_string(*id) : "-";
}

// std::visit needs a call operator for each alternative of the variant, so an alternative added to
// the event fails to compile here until it gets its text.
inline std::string describe(const WsEvent& event) {
  struct Describe {
    std::string operator()(const WsEvent::Connected&) const { return "connected"; }
    std::string operator()(const WsEvent::Disconnected&) const { return "disconnected"; }
    std::string operator()(const WsEvent::Queued& e) const {
      return "queued " + std::to_string(e.session_id);
    }
    std::string operator()(const WsEvent::Closed& e) const {
      return "closed " + std::to_string(e.session_id);
    }
    std::string operator()(const WsEvent::Assigned& e) const {
      return "assigned " + std::to_string(e.session_id) + " agent=" + describe_id(e.agent_id);
    }
    std::string operator()(const WsEvent::Transferred& e) const {
      return "transferred " + std::to_string(e.session_id) +
             " from=" + describe_id(e.from_agent_id) + " to=" + describe_id(e.to_agent_id);
    }
    // A missing body prints as "-", which reads the same as a body that is just a dash.
    std::string operator()(const WsEvent::Message& e) const {
      return "message " + std::to_string(e.session_id) + " id=" + std::to_string(e.message.id) +
             " body=" + e.message.body.value_or("-");
    }
  };
  return std::visit(Describe{}, event.value);
}

}  // namespace varnel::net::ws

// The live socket's wire texts: socket URL scheme, subscribe message, and reading relay frames.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/ws/ws_event.h"

namespace varnel::net::ws {

// The relay URL with a leading "https://" turned into "wss://" and "http://" into "ws://"
// (exact, case-sensitive prefixes); any other text is returned unchanged.
std::string ws_scheme(std::string_view relay_url);

// The subscribe message sent once after each connect.
std::string build_subscribe();

// The event one text frame carries, or none for anything the socket does not act on.
std::optional<WsEvent> parse_frame(std::string_view text);

}  // namespace varnel::net::ws

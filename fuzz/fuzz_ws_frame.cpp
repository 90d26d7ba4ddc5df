// Fuzzes the reader of live event frames: any text gives an event or nothing, never a fault, and
// a frame never yields a connection change or a session id below 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "net/ws/ws_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto event = varnel::net::ws::parse_frame(text);
  if (!event) return 0;
  using Event = varnel::net::ws::WsEvent;
  std::visit(
      [](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, Event::Connected> ||
                      std::is_same_v<T, Event::Disconnected>) {
          std::abort();
        } else if (e.session_id < 1) {
          std::abort();
        }
      },
      event->value);
  return 0;
}

// Process-wide socket timings that test builds may shorten for sockets made from then on.
#pragma once

#ifdef VARNEL_TEST_HOOKS
#include <cstdint>

#include "net/ws/websocket_service.h"

namespace varnel::ffi {

// Sets the overrides; 0 in a field restores that field's default. Any thread.
void set_socket_test_timing(std::uint32_t ping_interval_ms, std::uint32_t reconnect_wait_cap_ms,
                            std::uint32_t open_timeout_ms);

// The overrides applied to timing. Any thread.
net::ws::WsTiming with_socket_test_timing(net::ws::WsTiming timing);

}  // namespace varnel::ffi
#endif

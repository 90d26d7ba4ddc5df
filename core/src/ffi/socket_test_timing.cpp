// Socket timing overrides of test builds; nothing of this exists in a build without the hooks.
#include "ffi/socket_test_timing.h"

#ifdef VARNEL_TEST_HOOKS
#include <atomic>
#include <chrono>

namespace varnel::ffi {
namespace {

// Each field stands alone: 0 means the default.
std::atomic<std::uint32_t> g_ping_interval_ms{0};
std::atomic<std::uint32_t> g_reconnect_wait_cap_ms{0};
std::atomic<std::uint32_t> g_open_timeout_ms{0};

void override_field(const std::atomic<std::uint32_t>& override_ms,
                    std::chrono::milliseconds& field) {
  if (const auto ms = override_ms.load(std::memory_order_relaxed); ms != 0) {
    field = std::chrono::milliseconds(ms);
  }
}

}  // namespace

void set_socket_test_timing(std::uint32_t ping_interval_ms, std::uint32_t reconnect_wait_cap_ms,
                            std::uint32_t open_timeout_ms) {
  g_ping_interval_ms.store(ping_interval_ms, std::memory_order_relaxed);
  g_reconnect_wait_cap_ms.store(reconnect_wait_cap_ms, std::memory_order_relaxed);
  g_open_timeout_ms.store(open_timeout_ms, std::memory_order_relaxed);
}

net::ws::WsTiming with_socket_test_timing(net::ws::WsTiming timing) {
  override_field(g_ping_interval_ms, timing.ping_interval);
  override_field(g_reconnect_wait_cap_ms, timing.reconnect_wait_cap);
  override_field(g_open_timeout_ms, timing.transport.open);
  return timing;
}

}  // namespace varnel::ffi
#endif

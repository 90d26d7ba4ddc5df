// Entries that exist only in test builds, for programs that reach the core through its C entries.
#include "varnel/core.h"

#ifdef VARNEL_TEST_HOOKS
#include <string_view>

#include "ffi/socket_test_timing.h"
#include "net/root_certs.h"

void varnel_core_test_add_root_pem(ByteView pem) {
  if (pem.data == nullptr || pem.len <= 0) return;
  varnel::net::add_test_root_pem(
      std::string_view(reinterpret_cast<const char*>(pem.data), static_cast<size_t>(pem.len)));
}

void varnel_core_test_set_socket_timing(uint32_t ping_interval_ms, uint32_t reconnect_wait_cap_ms,
                                        uint32_t open_timeout_ms) {
  varnel::ffi::set_socket_test_timing(ping_interval_ms, reconnect_wait_cap_ms, open_timeout_ms);
}
#endif

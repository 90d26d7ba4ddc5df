// The core's test-build entries for end-to-end tests: trust the fake server's authority and
// shorten live socket timings. Each returns false in a build without the test hooks.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "varnel/core.h"

namespace varnel::testing {

// TLS connections made from now on also trust pem. Any thread.
inline bool trustTestAuthority(const std::string& pem) {
#ifdef VARNEL_TEST_HOOKS
  varnel_core_test_add_root_pem(
      ByteView{static_cast<int32_t>(pem.size()), reinterpret_cast<const uint8_t*>(pem.data())});
  return true;
#else
  (void)pem;
  return false;
#endif
}

// Live sockets made from now on ping at pingInterval, wait at most reconnectWaitCap between
// attempts and give up opening after openTimeout; zero keeps a field's default, and all zeros
// restore the product's timings. Process-wide; any thread.
inline bool setSocketTiming(std::chrono::milliseconds pingInterval,
                            std::chrono::milliseconds reconnectWaitCap = {},
                            std::chrono::milliseconds openTimeout = {}) {
#ifdef VARNEL_TEST_HOOKS
  varnel_core_test_set_socket_timing(static_cast<uint32_t>(pingInterval.count()),
                                     static_cast<uint32_t>(reconnectWaitCap.count()),
                                     static_cast<uint32_t>(openTimeout.count()));
  return true;
#else
  (void)pingInterval;
  (void)reconnectWaitCap;
  (void)openTimeout;
  return false;
#endif
}

}  // namespace varnel::testing

// The interface functions: version, sign-in helpers, address normalisation and pairing.
#pragma once

#include <cstdint>
#include <string>

namespace varnel::ffi {

std::string core_version();

inline constexpr std::uint64_t kLoginPollIntervalMs = 2000;
constexpr std::uint64_t login_poll_interval_ms() noexcept {
  return kLoginPollIntervalMs;
}

}  // namespace varnel::ffi

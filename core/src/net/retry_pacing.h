// The waits between attempts of a request and their random part, injectable for tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace varnel::net {

struct RetryPacing {
  std::function<void(std::chrono::milliseconds)> sleep;
  // A fresh unsigned 32-bit value from an unpredictable source.
  std::function<std::uint32_t()> random;

  // Real sleeping and the operating system's random source; one shared instance.
  static std::shared_ptr<const RetryPacing> system();
};

// The wait before the next attempt after `retries_made` retries:
// 500 ms * 2^min(retries_made, 5) plus (random mod 250) ms.
std::chrono::milliseconds retry_wait(std::uint32_t retries_made, std::uint32_t random);

}  // namespace varnel::net

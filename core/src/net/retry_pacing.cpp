/*
 * Supplies the process-wide sleeping and random functions for retries and computes the wait, which
 * doubles with the retries made and gets a random addition of at most 249 ms.
 */
#include "net/retry_pacing.h"

#include <openssl/rand.h>

#include <algorithm>
#include <random>
#include <thread>

namespace varnel::net {

std::shared_ptr<const RetryPacing> RetryPacing::system() {
  static const auto instance = std::make_shared<const RetryPacing>(RetryPacing{
      [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); },
      [] {
        std::uint32_t value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
          // The jitter only spreads retries; a failing system source must not stop them.
          value = std::random_device()();
        }
        return value;
      },
  });
  return instance;
}

std::chrono::milliseconds retry_wait(std::uint32_t retries_made, std::uint32_t random) {
  // The cap holds the base wait at 16 s; three retries with random 1234 give 500 * 8 + 234 = 4234
  // ms.
  const std::uint32_t doublings = std::min<std::uint32_t>(retries_made, 5);
  return std::chrono::milliseconds(500LL * (1LL << doublings) + random % 250);
}

}  // namespace varnel::net

// Helpers of the request tests: recorded retry waits and a closed loopback port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

#include "net/retry_pacing.h"

namespace varnel::net::test {

// Pacing that sleeps not at all, records each wait and draws `random` every time.
struct RecordedPacing {
  std::shared_ptr<std::vector<std::chrono::milliseconds>> waits =
      std::make_shared<std::vector<std::chrono::milliseconds>>();
  std::shared_ptr<const RetryPacing> pacing;

  explicit RecordedPacing(std::uint32_t random = 1003) {
    pacing = std::make_shared<const RetryPacing>(RetryPacing{
        [log = waits](std::chrono::milliseconds wait) { log->push_back(wait); },
        [random] { return random; },
    });
  }
};

// A loopback port that nothing listens on.
inline int closed_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace varnel::net::test

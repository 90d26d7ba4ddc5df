// A hostile loopback TCP server for tests: each connection is handed, on a thread of its own,
// to a handler that reads and writes raw bytes (malformed answers, silence).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace varnel::testing {

class RawServer {
 public:
  // Runs for each accepted connection; `done` is set when the server goes away.
  using Handler = std::function<void(int fd, const std::atomic<bool>& done)>;

  explicit RawServer(Handler handler) : handler_(std::move(handler)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] {
      while (!done_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) != 1) continue;
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        ++connections_;
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, c] {
          handler_(c, done_);
          ::close(c);
        });
      }
    });
  }
  ~RawServer() {
    done_ = true;
    acceptor_.join();
    for (auto& worker : workers_) worker.join();
    ::close(fd_);
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_; }

  // Reads up to the blank line after the headers; empty when the peer went or `done` was set.
  static std::string read_head(int fd, const std::atomic<bool>& done) {
    std::string head;
    char c = 0;
    while (!head.ends_with("\r\n\r\n")) {
      if (!wait_readable(fd, done) || ::read(fd, &c, 1) != 1) return {};
      head.push_back(c);
    }
    return head;
  }

  // Reads the head and a body of the declared Content-Length.
  static std::string read_request(int fd, const std::atomic<bool>& done) {
    std::string request = read_head(fd, done);
    const auto at = request.find("Content-Length: ");
    if (at == std::string::npos) return request;
    std::size_t length = std::stoul(request.substr(at + 16));
    char buffer[4096];
    while (length > 0 && wait_readable(fd, done)) {
      const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, length));
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
      length -= static_cast<std::size_t>(n);
    }
    return request;
  }

  static void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Reads and drops whatever arrives until the peer closes or `done` is set.
  static void swallow(int fd, const std::atomic<bool>& done) {
    char buffer[4096];
    while (wait_readable(fd, done) && ::read(fd, buffer, sizeof buffer) > 0) {
    }
  }

 private:
  static bool wait_readable(int fd, const std::atomic<bool>& done) {
    while (!done) {
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, 20);
      if (ready == 1) return true;
      if (ready < 0) return false;
    }
    return false;
  }

  Handler handler_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
};

}  // namespace varnel::testing

// Helpers of the live socket tests: a recording listener, a recording sleeper and a silent
// TCP server that accepts connections and never answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/ws/websocket_service.h"
#include "ws_event_text.h"

namespace varnel::net::ws::test {

using namespace std::chrono_literals;

// Keeps the text of every event; tests wait for a given state.
class RecordingListener : public WsListener {
 public:
  void on_event(WsEvent event) override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      events_.push_back(describe(event));
      hook = on_each_;
      changed_.notify_all();
    }
    if (hook) hook();
  }

  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Waits until predicate holds for the events seen so far; false after the deadline.
  bool wait_for(const std::function<bool(const std::vector<std::string>&)>& predicate,
                std::chrono::milliseconds timeout = 20s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return predicate(events_); });
  }

  bool wait_for_count(std::size_t n, std::chrono::milliseconds timeout = 20s) {
    return wait_for([n](const auto& e) { return e.size() >= n; }, timeout);
  }

  // Runs after each event, on the socket thread.
  void set_on_each(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    on_each_ = std::move(hook);
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::function<void()> on_each_;
};

// A sleeper that returns at once and keeps every requested pause; with a wait slice longer
// than any wait, each entry is one whole reconnect wait.
class RecordingSleeper {
 public:
  Sleeper sleeper(std::function<void(std::size_t)> after_each = {}) {
    return [this, after_each](std::chrono::milliseconds pause) {
      std::size_t n;
      {
        std::lock_guard lock(mutex_);
        pauses_.push_back(pause);
        n = pauses_.size();
        changed_.notify_all();
      }
      if (after_each) after_each(n);
    };
  }

  std::vector<std::chrono::milliseconds> pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
  }

  bool wait_for_count(std::size_t n, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return pauses_.size() >= n; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::chrono::milliseconds> pauses_;
};

// Accepts TCP connections on loopback and never sends a byte.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (!done_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) == 1) {
          const int c = ::accept(fd_, nullptr, nullptr);
          if (c >= 0) {
            std::lock_guard lock(mutex_);
            accepted_.push_back(c);
            changed_.notify_all();
          }
        }
      }
    });
  }
  ~SilentServer() {
    done_ = true;
    thread_.join();
    for (int c : accepted_) ::close(c);
    ::close(fd_);
  }

  std::uint16_t port() const { return port_; }

  bool wait_for_connections(std::size_t n, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return accepted_.size() >= n; });
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> done_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> accepted_;
};

}  // namespace varnel::net::ws::test

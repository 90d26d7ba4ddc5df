// A live event socket for tests: records start and stop and delivers events from a thread of its
// own, as the core's socket thread would.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "bindings/ffi_web_socket.h"

namespace varnel::testing {

class FakeWebSocket final : public app::bindings::FfiWebSocketProtocol {
 public:
  FakeWebSocket(QString relayUrl, QString token)
      : relayUrl(std::move(relayUrl)), token(std::move(token)) {}

  void start(std::shared_ptr<app::bindings::FfiWsListener> listener) override {
    std::lock_guard guard(lock_);
    ++starts;
    if (listener_) return;  // a running socket keeps its listener
    listener_ = std::move(listener);
  }
  void stop() override {
    std::shared_ptr<app::bindings::FfiWsListener> listener;
    {
      std::lock_guard guard(lock_);
      ++stops;
      listener = std::exchange(listener_, nullptr);
    }
    // As the core's stop: the socket thread may still report while the caller waits here.
    if (listener && onStop) onStop(*listener);
  }
  bool running() const {
    std::lock_guard guard(lock_);
    return listener_ != nullptr;
  }

  // Runs `event` with the listener on a separate thread and waits for it; nothing without one.
  void deliver(const std::function<void(app::bindings::FfiWsListener&)>& event) {
    std::shared_ptr<app::bindings::FfiWsListener> listener;
    {
      std::lock_guard guard(lock_);
      listener = listener_;
    }
    if (!listener) return;
    std::thread([&] { event(*listener); }).join();
  }

  // Runs inside stop with the running socket's listener before stop returns; set it before the
  // socket is started.
  std::function<void(app::bindings::FfiWsListener&)> onStop;

  const QString relayUrl;
  const QString token;  // test token only
  std::atomic<int> starts = 0;
  std::atomic<int> stops = 0;

 private:
  mutable std::mutex lock_;
  std::shared_ptr<app::bindings::FfiWsListener> listener_;
};

}  // namespace varnel::testing

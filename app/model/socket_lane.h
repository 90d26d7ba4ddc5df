// SocketLane: the live-socket operations of one account, run one after the other on the call
// pool.
#pragma once

#include <QThreadPool>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "bindings/ffi_web_socket.h"
#include "bindings/listener.h"

namespace varnel::app::model {

// Stopping a socket waits for its thread, and releasing the last reference may wait for a name
// look-up still under way (seconds with a hanging resolver); neither may block the main thread.
// In one lane a socket starts only after the socket before it has stopped, so an account never
// runs two. The pool must outlive every job posted here (its destructor waits for them).
class SocketLane final : public std::enable_shared_from_this<SocketLane> {
 public:
  using Socket = std::shared_ptr<bindings::FfiWebSocketProtocol>;

  static std::shared_ptr<SocketLane> make(QThreadPool& pool);

  // Starts `socket` with `listener` after every earlier job of the lane. Any thread.
  void start(Socket socket, std::shared_ptr<bindings::FfiWsListener> listener);
  // Stops `socket` after every earlier job; its reference is then dropped on the pool, apart
  // from the lane, so a slow release never holds up the next start. Any thread.
  void stop(Socket socket);
  // Runs `job` after every earlier job. Any thread; `job` runs on the pool.
  void post(std::function<void()> job);

 private:
  explicit SocketLane(QThreadPool& pool) : pool_(pool) {}
  void drain();

  QThreadPool& pool_;
  std::mutex lock_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;
};

}  // namespace varnel::app::model

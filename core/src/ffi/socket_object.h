// FfiWebSocket: one live event socket, run on a thread of its own between start and stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ffi/listener_forwarding.h"
#include "net/ws/websocket_service.h"

namespace varnel::ffi {

// start and stop may come from any thread; the thread slot's mutex serialises them and stop
// holds it while joining. No lock of the core is held while the listener runs, and start and
// stop called by the listener on its own socket thread never wait for that thread: stop then
// only sets the flag, start releases its listener.
class FfiWebSocket {
 public:
  FfiWebSocket(std::string relay_url, std::string token, net::ws::WsTiming timing = {});
  FfiWebSocket(const FfiWebSocket&) = delete;
  FfiWebSocket& operator=(const FfiWebSocket&) = delete;
  // Stops a socket that was never stopped, so no thread outlives the object's owner; waits for
  // a name look-up still under way.
  ~FfiWebSocket();

  // Starts a socket thread that reports to `listener`. While the slot holds a thread (running,
  // or ended by a listener fault and not yet stopped) the new listener is released at once.
  void start(std::unique_ptr<FfiWsListener> listener);
  // Sets the stop flag and joins the thread; on_disconnected has been delivered on return when
  // the socket was connected.
  void stop();

 private:
  bool on_own_thread() const noexcept;

  const std::string relay_url_;
  const std::string token_;
  const net::ws::WsTiming timing_;
  const std::uint64_t id_;
  std::shared_ptr<std::atomic<bool>> stop_flag_;
  // One name look-up at a time for all threads of this object.
  std::shared_ptr<net::ws::NameResolver> resolver_;
  std::mutex slot_mutex_;
  std::optional<std::thread> thread_;
};

}  // namespace varnel::ffi

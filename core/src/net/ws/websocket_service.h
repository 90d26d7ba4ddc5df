// The live socket's connection loop: connect, subscribe, read events, keep alive, reconnect.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/ws/ws_event.h"
#include "net/ws/ws_transport.h"

namespace varnel::net::ws {

// Pauses the calling thread for the given time; tests pass one that returns at once.
using Sleeper = std::function<void(std::chrono::milliseconds)>;

// Timing of the loop. The defaults are the product's; tests shorten them.
struct WsTiming {
  // Longest wait for one message before the keep-alive clock is looked at.
  std::chrono::milliseconds read_timeout{std::chrono::seconds(1)};
  // A ping goes out at the first read time-out once this much has passed since the last one.
  // When the next one falls due and nothing at all has arrived since the last, the connection
  // counts as dead.
  std::chrono::milliseconds ping_interval{std::chrono::seconds(25)};
  // Longest reconnect wait.
  std::chrono::milliseconds reconnect_wait_cap{std::chrono::seconds(30)};
  // Reconnect waits are cut into slices of at most this; the stop flag is tested before each.
  std::chrono::milliseconds wait_slice{std::chrono::milliseconds(200)};
  TransportTimeouts transport;
  // Pauses for one slice of a reconnect wait; empty means std::this_thread::sleep_for.
  Sleeper sleep;
  // Resolves host names; empty means the system's resolver.
  NameLookup lookup;
};

// Wait before the next attempt after the n-th consecutive failure (n from 1):
// min(2^n seconds, cap).
std::chrono::milliseconds reconnect_wait(std::uint32_t n,
                                         std::chrono::milliseconds cap = std::chrono::seconds(30));

// The settings of one live socket: the socket URL (already through ws_scheme) and the bearer
// token.
class WebSocketService {
 public:
  // Name look-ups go through `resolver`, shared by the runs of one socket object; without one
  // each run has its own.
  WebSocketService(std::string socket_url, std::string token, WsTiming timing = {},
                   std::shared_ptr<NameResolver> resolver = nullptr);

  // Runs until *stop is set: connects, subscribes, hands each event to listener and reconnects
  // after failures. Reports no error; an exception from the listener ends the run and
  // propagates.
  void run(const std::shared_ptr<WsListener>& listener,
           const std::shared_ptr<const std::atomic<bool>>& stop) const;

 private:
  std::string url_;
  std::string token_;
  WsTiming timing_;
  std::shared_ptr<NameResolver> resolver_;
};

// The body of a socket thread: the service for ws_scheme(relay_url) and token, run until *stop
// is set. A fault of the listener ends it quietly. The listener share is released on return.
void run_socket_thread(std::string relay_url, std::string token,
                       std::shared_ptr<WsListener> listener,
                       std::shared_ptr<const std::atomic<bool>> stop, WsTiming timing = {});
// The same, with name look-ups through `resolver`, shared by the threads of one socket object.
void run_socket_thread_with_resolver(std::string relay_url, std::string token,
                                     std::shared_ptr<WsListener> listener,
                                     std::shared_ptr<const std::atomic<bool>> stop, WsTiming timing,
                                     std::shared_ptr<NameResolver> resolver);

}  // namespace varnel::net::ws

// One WebSocket client connection (ws or wss) with bounded, stoppable operations.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace varnel::net::ws {

// Bounds of the blocking operations of a connection.
struct TransportTimeouts {
  // Whole opening: name resolution, TCP connect, TLS handshake and the upgrade.
  std::chrono::milliseconds open{std::chrono::seconds(15)};
  // Sending one frame (text or ping).
  std::chrono::milliseconds send{std::chrono::seconds(10)};
  // How often a blocked operation looks at the stop flag.
  std::chrono::milliseconds stop_poll{std::chrono::milliseconds(20)};
};

// A blocking name look-up: the numeric addresses of host (empty when there are none). The
// system's resolver serves when none is given; tests pass their own.
using NameLookup =
    std::function<std::vector<std::string>(const std::string& host, const std::string& port)>;

// The name look-ups of one socket object. A look-up cannot be interrupted, so one that its
// caller gave up on (stop flag, deadline) runs on; the next resolve waits for that same look-up
// rather than starting another. So at most one look-up thread exists per resolver, and the
// destructor waits for it: none outlives its owner.
class NameResolver {
 public:
  explicit NameResolver(NameLookup lookup = {});
  ~NameResolver();
  NameResolver(const NameResolver&) = delete;
  NameResolver& operator=(const NameResolver&) = delete;

  enum class Outcome { Found, Failed, Stopped };
  // Addresses of host and port, waiting until deadline at most and returning within `poll`
  // after *stop is set.
  Outcome resolve(const std::string& host, const std::string& port,
                  std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& stop,
                  std::chrono::milliseconds poll, std::vector<std::string>& addresses);

 private:
  bool start_locked(const std::string& host, const std::string& port);

  const NameLookup lookup_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread worker_;
  bool running_ = false;
  std::string host_;  // of the look-up started last
  std::string port_;
  std::vector<std::string> found_;
};

// Outcome of opening a connection.
enum class OpenResult {
  Open,
  Failed,   // bad URL or header, resolve, connect, TLS or upgrade failure, or time-out
  Stopped,  // the stop flag was set while opening; the attempt was abandoned
};

// Outcome of waiting for one message.
enum class ReadResult {
  Text,      // a text message; its payload is in the text argument
  Ignored,   // a binary message
  TimedOut,  // nothing arrived in time; the connection stays usable
  Closed,    // the peer sent a close frame
  Failed,    // reset, protocol error, or the connection is gone
  Stopped,   // the stop flag was set while waiting; the connection stays usable
};

// A client connection. Not thread-safe: one thread drives it. Every operation returns within
// its bound, and opening and reading also return soon after the stop flag is set. Answering the
// peer's pings happens while reading.
class WsTransport {
 public:
  // Without a resolver the transport has one of its own.
  WsTransport(std::shared_ptr<const std::atomic<bool>> stop, TransportTimeouts timeouts,
              std::shared_ptr<NameResolver> resolver = nullptr);
  ~WsTransport();
  WsTransport(const WsTransport&) = delete;
  WsTransport& operator=(const WsTransport&) = delete;

  // Opens a connection to a "ws://" or "wss://" URL with an "Authorization: Bearer <token>"
  // header, dropping any previous one. A token holding a control byte is refused before any
  // traffic. wss verifies the server against the built-in roots, with host name check and SNI.
  OpenResult open(std::string_view url, std::string_view bearer_token);

  bool send_text(std::string_view text);
  bool send_ping();

  // Waits up to timeout for one message.
  ReadResult read(std::chrono::milliseconds timeout, std::string& text);

  // Sends a close frame without code or reason as far as the socket takes it at once, then
  // drops the connection; the peer's answer is not awaited and failures are ignored.
  void close();

  // Drops the connection without a close frame.
  void drop();

  bool is_open() const;

  // How much has arrived on the current connection since it opened: one for each message
  // (text or binary), each control frame (ping, pong, close) and each read that saw part of a
  // message still arriving. Only changes of the value mean anything. Call it on the thread
  // that drives the transport; 0 without a connection.
  std::uint64_t heard() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// True when value may go into an HTTP header field: no byte below 0x20 other than tab, no 0x7F.
bool is_valid_header_value(std::string_view value);

}  // namespace varnel::net::ws

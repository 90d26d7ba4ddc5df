// One WebSocket client connection (ws or wss) with bounded, stoppable operations.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace varnel::ws {

// Bounds of the blocking operations of a connection.
struct TransportTimeouts {
  // Whole opening: name resolution, TCP connect, TLS handshake and the upgrade.
  std::chrono::milliseconds open{std::chrono::seconds(15)};
  // Sending one frame (text or ping).
  std::chrono::milliseconds send{std::chrono::seconds(10)};
  // Waiting for the peer to answer our close frame before the connection is dropped.
  std::chrono::milliseconds close{std::chrono::milliseconds(500)};
  // How often a blocked operation looks at the stop flag.
  std::chrono::milliseconds stop_poll{std::chrono::milliseconds(20)};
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
  WsTransport(std::shared_ptr<const std::atomic<bool>> stop, TransportTimeouts timeouts);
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

  // Sends a close frame without code or reason and waits a short while for the peer's answer;
  // failures are ignored. The connection is dropped afterwards.
  void close();

  // Drops the connection without a close frame.
  void drop();

  bool is_open() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// True when value may go into an HTTP header field: no byte below 0x20 other than tab, no 0x7F.
bool is_valid_header_value(std::string_view value);

}  // namespace varnel::ws

// The live socket's connection loop.
#include "net/ws/websocket_service.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#include "net/ws/ws_frames.h"

namespace varnel::net::ws {
namespace {

using Clock = std::chrono::steady_clock;

class Loop {
 public:
  Loop(const std::string& url, const std::string& token, const WsTiming& timing,
       const std::shared_ptr<WsListener>& listener,
       const std::shared_ptr<const std::atomic<bool>>& stop, std::shared_ptr<NameResolver> resolver)
      : url_(url),
        token_(token),
        timing_(timing),
        listener_(*listener),
        stop_(*stop),
        transport_(stop, timing.transport,
                   resolver ? std::move(resolver) : std::make_shared<NameResolver>(timing.lookup)) {
  }

  void run() {
    if (stopping()) return;
    std::uint32_t failures = 1;
    for (;;) {
      if (connect_and_serve()) failures = 1;
      if (stopping()) return;
      wait(reconnect_wait(failures, timing_.reconnect_wait_cap));
      if (failures < std::numeric_limits<std::uint32_t>::max()) ++failures;
      if (stopping()) return;
    }
  }

 private:
  bool stopping() const { return stop_.load(std::memory_order_acquire); }

  // One connection from opening to its end. True when it reported Connected, after which the
  // failure count starts again.
  bool connect_and_serve() {
    if (transport_.open(url_, token_) != OpenResult::Open) return false;
    if (!transport_.send_text(build_subscribe())) {
      transport_.close();
      return false;
    }
    listener_.on_event(WsEvent::Connected{});
    serve();
    listener_.on_event(WsEvent::Disconnected{});
    return true;
  }

  // Reads until the connection ends or the stop flag is seen; the connection is gone after.
  void serve() {
    auto last_ping = Clock::now();
    // What the transport had heard when the last ping went out; none sent yet while empty.
    std::optional<std::uint64_t> heard_at_ping;
    std::string text;
    for (;;) {
      if (stopping()) {
        transport_.close();
        return;
      }
      switch (transport_.read(timing_.read_timeout, text)) {
        case ReadResult::Text:
          if (auto event = parse_frame(text)) listener_.on_event(std::move(*event));
          break;
        case ReadResult::Ignored:
        case ReadResult::Stopped:
          break;
        case ReadResult::TimedOut:
          if (Clock::now() - last_ping >= timing_.ping_interval) {
            // Not even a pong since the last ping: the peer or the path is gone without a
            // word (sleep, a dropped NAT mapping), and TCP alone would never tell.
            if (heard_at_ping == transport_.heard()) {
              transport_.drop();
              return;
            }
            // Noted before sending, so an answer that comes while the ping goes out counts.
            heard_at_ping = transport_.heard();
            if (!transport_.send_ping()) {
              transport_.drop();
              return;
            }
            last_ping = Clock::now();
          }
          break;
        case ReadResult::Closed:
        case ReadResult::Failed:
          transport_.drop();
          return;
      }
    }
  }

  void wait(std::chrono::milliseconds total) {
    const auto slice = std::max(timing_.wait_slice, std::chrono::milliseconds(1));
    while (total.count() > 0) {
      if (stopping()) return;
      const auto step = std::min(total, slice);
      if (timing_.sleep) {
        timing_.sleep(step);
      } else {
        std::this_thread::sleep_for(step);
      }
      total -= step;
    }
  }

  const std::string& url_;
  const std::string& token_;
  const WsTiming& timing_;
  WsListener& listener_;
  const std::atomic<bool>& stop_;
  WsTransport transport_;
};

}  // namespace

std::chrono::milliseconds reconnect_wait(std::uint32_t n, std::chrono::milliseconds cap) {
  // 2^n s passes any cap worth having from n = 31 on; the shift stays defined below that.
  if (n >= 31) return cap;
  return std::min<std::chrono::milliseconds>(std::chrono::seconds(std::int64_t{1} << n), cap);
}

WebSocketService::WebSocketService(std::string socket_url, std::string token, WsTiming timing,
                                   std::shared_ptr<NameResolver> resolver)
    : url_(std::move(socket_url)),
      token_(std::move(token)),
      timing_(std::move(timing)),
      resolver_(std::move(resolver)) {}

void WebSocketService::run(const std::shared_ptr<WsListener>& listener,
                           const std::shared_ptr<const std::atomic<bool>>& stop) const {
  Loop(url_, token_, timing_, listener, stop, resolver_).run();
}

void run_socket_thread(std::string relay_url, std::string token,
                       std::shared_ptr<WsListener> listener,
                       std::shared_ptr<const std::atomic<bool>> stop, WsTiming timing) {
  run_socket_thread_with_resolver(std::move(relay_url), std::move(token), std::move(listener),
                                  std::move(stop), std::move(timing), nullptr);
}

void run_socket_thread_with_resolver(std::string relay_url, std::string token,
                                     std::shared_ptr<WsListener> listener,
                                     std::shared_ptr<const std::atomic<bool>> stop, WsTiming timing,
                                     std::shared_ptr<NameResolver> resolver) {
  try {
    WebSocketService(ws_scheme(relay_url), std::move(token), std::move(timing), std::move(resolver))
        .run(listener, stop);
  } catch (...) {
    // A failing listener ends the thread; the fault has nowhere to go.
  }
  listener.reset();
}

}  // namespace varnel::net::ws

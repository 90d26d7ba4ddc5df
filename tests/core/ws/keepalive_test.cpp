// Keep-alive of the connection loop against a local peer that answers pings, falls silent, or
// sends events without ever answering a ping.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "net/ws/websocket_service.h"
#include "ws_test_support.h"

namespace varnel::net::ws {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using namespace std::chrono_literals;
using test::RecordingListener;
using test::RecordingSleeper;
using Events = std::vector<std::string>;

enum class PeerMode {
  Answers,     // keeps reading, so its pings are answered
  Silent,      // reads the subscribe message and then neither reads nor writes
  EventsOnly,  // sends events at a steady pace and never reads, so no ping is answered
};

constexpr int kPeerEvents = 20;
constexpr auto kEventGap = 20ms;

// A plain WebSocket server on loopback; one thread per connection. Connections end when the
// peer is destroyed (their sockets are shut down under them).
class LocalPeer {
 public:
  explicit LocalPeer(PeerMode mode) : mode_(mode) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~LocalPeer() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
      for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
      changed_.notify_all();
    }
    acceptor_.join();
    for (auto& t : connections_) t.join();
    for (int fd : fds_) ::close(fd);
    ::close(listen_fd_);
  }

  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/relay"; }
  int connections() const { return accepted_.load(); }
  int pings() const { return pings_.load(); }

 private:
  void accept_loop() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (done_) return;
      }
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) != 1) continue;
      const int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      fds_.push_back(fd);
      ++accepted_;
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    try {
      asio::io_context ioc;
      asio::ip::tcp::socket socket(ioc);
      socket.assign(asio::ip::tcp::v4(), ::dup(fd));
      websocket::stream<asio::ip::tcp::socket> ws(std::move(socket));
      ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::ping) ++pings_;
      });
      ws.accept();
      beast::flat_buffer buffer;
      ws.read(buffer);  // the subscribe message
      switch (mode_) {
        case PeerMode::Answers:
          for (;;) {
            buffer.clear();
            ws.read(buffer);
          }
        case PeerMode::Silent:
          break;
        case PeerMode::EventsOnly:
          for (int i = 1; i <= kPeerEvents && !finished(kEventGap); ++i) {
            ws.write(asio::buffer(R"({"topic":"support:queued","data":{"session_id":)" +
                                  std::to_string(i) + "}}"));
          }
          break;
      }
      finished(24h);
    } catch (const std::exception&) {
      // The connection ended (shut down by the destructor, or dropped by the client).
    }
  }

  // Waits up to `wait` for the end; true once it came.
  bool finished(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, wait, [this] { return done_; });
  }

  const PeerMode mode_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<int> pings_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::vector<int> fds_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

Events connected_then_events() {
  Events events{"connected"};
  for (int i = 1; i <= kPeerEvents; ++i) events.push_back("queued " + std::to_string(i));
  return events;
}

struct KeepAliveCase {
  const char* name;
  PeerMode mode;
  // What to wait for before looking.
  std::function<bool(const LocalPeer&, RecordingListener&)> until;
  Events events;
  int connections;
  std::vector<std::chrono::milliseconds> pauses;
};

void PrintTo(const KeepAliveCase& c, std::ostream* os) {
  *os << c.name;
}

class KeepAliveTest : public ::testing::TestWithParam<KeepAliveCase> {};

TEST_P(KeepAliveTest, AnythingHeardKeepsTheConnectionAndSilenceDropsIt) {
  const auto& c = GetParam();
  LocalPeer peer(c.mode);
  RecordingSleeper sleeper;
  WsTiming timing;
  timing.read_timeout = 10ms;
  timing.ping_interval = 100ms;
  timing.wait_slice = 1h;
  timing.sleep = sleeper.sleeper();
  auto listener = std::make_shared<RecordingListener>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::thread run([&] { WebSocketService(peer.url(), "t", timing).run(listener, stop); });

  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!c.until(peer, *listener) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  const auto events = listener->events();
  const auto connections = peer.connections();
  stop->store(true);
  run.join();

  EXPECT_EQ(events, c.events);
  EXPECT_EQ(connections, c.connections);
  EXPECT_EQ(sleeper.pauses(), c.pauses);
  EXPECT_EQ(listener->events().back(), "disconnected");
}

INSTANTIATE_TEST_SUITE_P(
    Peers, KeepAliveTest,
    ::testing::Values(
        // Several intervals, every ping answered.
        KeepAliveCase{"AnsweringPeer",
                      PeerMode::Answers,
                      [](const LocalPeer& p, RecordingListener&) { return p.pings() >= 4; },
                      {"connected"},
                      1,
                      {}},
        // One unanswered ping: dropped at the next one, then a fresh connection after the
        // first wait.
        KeepAliveCase{"SilentPeer",
                      PeerMode::Silent,
                      [](const LocalPeer&, RecordingListener& l) { return l.events().size() >= 3; },
                      {"connected", "disconnected", "connected"},
                      2,
                      {2s}},
        // No pong ever, but events keep coming over several intervals.
        KeepAliveCase{"PeerSendingEventsOnly",
                      PeerMode::EventsOnly,
                      [](const LocalPeer&, RecordingListener& l) {
                        return l.events().size() >= 1 + kPeerEvents;
                      },
                      connected_then_events(),
                      1,
                      {}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace varnel::net::ws

// Starting and stopping socket threads from one thread while events arrive.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "net/ws/websocket_service.h"
#include "testing/fake_server.h"
#include "ws_test_support.h"

namespace varnel::net::ws {
namespace {

using namespace std::chrono_literals;

TEST(WebSocketThread, StartAndStopWhileEventsArrive) {
  testing::FakeServer server;
  const auto token = server.issue_token();
  auto listener = std::make_shared<test::RecordingListener>();

  std::atomic<bool> pushing{true};
  std::thread pusher([&] {
    std::int64_t id = 1;
    while (pushing) {
      server.control_post(
          "/__control/event",
          {{"topic", "support:queued"}, {"data", {{"session_id", id++}}}, {"count", 5}});
      std::this_thread::sleep_for(2ms);
    }
  });

  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    WsTiming timing;
    timing.read_timeout = 20ms;
    const std::size_t seen = listener->events().size();
    std::thread socket(run_socket_thread,
                       "http://127.0.0.1:" + std::to_string(server.port()) + "/relay", token,
                       listener, stop, timing);
    // Connected, then at least a few events, then stop mid-stream.
    ASSERT_TRUE(listener->wait_for_count(seen + 4));
    stop->store(true);
    socket.join();
  }
  pushing = false;
  pusher.join();

  // Every run reported connected first and disconnected last, nothing after it.
  const auto events = listener->events();
  int connected = 0;
  bool open = false;
  for (const auto& e : events) {
    if (e == "connected") {
      EXPECT_FALSE(open);
      open = true;
      ++connected;
    } else if (e == "disconnected") {
      EXPECT_TRUE(open);
      open = false;
    } else {
      EXPECT_TRUE(open) << e;
      EXPECT_EQ(e.rfind("queued ", 0), 0u) << e;
    }
  }
  EXPECT_FALSE(open);
  EXPECT_EQ(connected, kRounds);
  // The thread body released its share of the listener.
  EXPECT_EQ(listener.use_count(), 1);
}

}  // namespace
}  // namespace varnel::net::ws

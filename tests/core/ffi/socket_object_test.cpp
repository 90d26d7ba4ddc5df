// The live socket object through its exported entries, against the fake server's relay, with
// the test listener table standing in for the user interface's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ffi_test_util.h"
#include "test_listener_table.h"
#include "testing/fake_server_suite.h"
#include "varnel/core.h"

namespace {

using namespace std::chrono_literals;
using varnel::testing::fresh_status;
using varnel::testing::RecordingListener;
using varnel::testing::take_text;
using varnel::testing::TestListenerTable;
using varnel::testing::to_buffer;

// The tests share the suite's fake server, but each makes its own socket. Sockets are raw
// references across the C interface, so every test has to give its own back through release().
class SocketObjectTest : public varnel::testing::FakeServerSuite {
 protected:
  static varnel::testing::FakeServer& server() { return *server_; }

  VarnelFfiWebSocket* make_socket(const std::string& token) {
    CallStatus status = fresh_status();
    // The returned pointer is the first reference and belongs to the test; start and stop work on
    // clones and leave it valid.
    auto* socket = varnel_core_fn_constructor_ffiwebsocket_new(to_buffer(server().relay_url()),
                                                               to_buffer(token), &status);
    EXPECT_EQ(status.code, 0);
    return socket;
  }

  // One listener in the table; returns its handle.
  std::uint64_t listen(std::shared_ptr<RecordingListener> listener) {
    // The table keeps the listener alive until the core calls the release entry for this handle,
    // while the test keeps its own shared_ptr to inspect what was recorded.
    return TestListenerTable::instance().add(std::move(listener));
  }

  // The entries consume the reference they are handed, so each call gets a clone.
  static void start(VarnelFfiWebSocket* socket, std::uint64_t handle) {
    CallStatus status = fresh_status();
    varnel_core_fn_method_ffiwebsocket_start(clone(socket), handle, &status);
    EXPECT_EQ(status.code, 0);
  }
  static void stop(VarnelFfiWebSocket* socket) {
    CallStatus status = fresh_status();
    varnel_core_fn_method_ffiwebsocket_stop(clone(socket), &status);
    EXPECT_EQ(status.code, 0);
  }
  static VarnelFfiWebSocket* clone(VarnelFfiWebSocket* socket) {
    CallStatus status = fresh_status();
    return varnel_core_fn_clone_ffiwebsocket(socket, &status);
  }
  static void release(VarnelFfiWebSocket* socket) {
    CallStatus status = fresh_status();
    // Consumes the test's own reference. If it is the last one, this also ends a running socket
    // thread.
    varnel_core_fn_free_ffiwebsocket(socket, &status);
    EXPECT_EQ(status.code, 0);
  }
};

TEST_F(SocketObjectTest, DeliversEachEventKindAndDisconnectsBeforeStopReturns) {
  auto listener = std::make_shared<RecordingListener>();
  const auto handle = listen(listener);
  auto* socket = make_socket(server().issue_token());
  start(socket, handle);
  ASSERT_TRUE(listener->wait_for_event("connected"));
  // The listener's event shows the client's side only; this waits until the relay has the
  // subscriber too, so the pushes below have a receiver.
  ASSERT_TRUE(server().wait_for_subscribers(1));

  server().push_event("support:queued", {{"session_id", 7}});
  // This assignment omits agent_id and the transfer below sends a null to_agent_id; both must
  // reach the listener as an absent value.
  server().push_event("support:assigned", {{"session_id", 8}});
  server().push_event("support:assigned", {{"session_id", 8}, {"agent_id", 3}});
  server().push_event("support:transferred",
                      {{"session_id", 9}, {"from_agent_id", 1}, {"to_agent_id", nullptr}});
  server().push_event("support:closed", {{"session_id", 10}});
  const auto message = server().push_customer_message(104, "Hallo?");
  // Seven is the connected event plus the six pushes. The eighth, disconnected, comes only with
  // the stop.
  ASSERT_TRUE(listener->wait_for([](const auto& events) { return events.size() >= 7; }));

  stop(socket);
  // Optional ids are shown as raw bytes: 00 when absent, otherwise 01 and eight bytes with the
  // highest first, so agent 3 ends in 03.
  const std::vector<std::string> expected = {
      "connected",
      "queued 7",
      "assigned 8 00",
      "assigned 8 01 00 00 00 00 00 00 00 03",
      "transferred 9 01 00 00 00 00 00 00 00 01 / 00",
      "closed 10",
      "message 104 " + std::to_string(message["id"].get<std::int64_t>()) + " customer Hallo?",
      "disconnected"};
  // Compared right after stop without waiting, so a disconnected event delivered later would fail
  // the test.
  EXPECT_EQ(listener->events(), expected);
  EXPECT_EQ(listener->releases(), 1);
  // The release entry has taken the listener out of the table, so the handle is stale from here
  // on.
  EXPECT_FALSE(TestListenerTable::instance().contains(handle));
  release(socket);
}

TEST_F(SocketObjectTest, StopWithoutStartAndTwiceReturnsAtOnce) {
  auto* socket = make_socket("token");
  stop(socket);
  stop(socket);
  // Still idle: a start afterwards runs a thread.
  auto listener = std::make_shared<RecordingListener>();
  start(socket, listen(listener));
  stop(socket);
  // The test does not ask for a connection. The release alone shows that the start was accepted
  // and its run has ended.
  EXPECT_TRUE(listener->wait_for_release(5s));
  release(socket);
}

TEST_F(SocketObjectTest, StartStopStartRunsAFreshThreadWithTheNewListener) {
  const auto token = server().issue_token();
  auto* socket = make_socket(token);
  auto first = std::make_shared<RecordingListener>();
  start(socket, listen(first));
  ASSERT_TRUE(first->wait_for_event("connected"));
  stop(socket);
  // Checked before the second start, so the old run is known to have let go of its listener before
  // a new one begins.
  EXPECT_EQ(first->releases(), 1);

  auto second = std::make_shared<RecordingListener>();
  start(socket, listen(second));
  ASSERT_TRUE(second->wait_for_event("connected"));
  ASSERT_TRUE(server().wait_for_subscribers(1));
  server().push_event("support:queued", {{"session_id", 42}});
  ASSERT_TRUE(second->wait_for_event("queued 42"));
  stop(socket);

  // The first list ends with its own disconnect: session 42 went to the second listener alone.
  EXPECT_EQ(first->events(), (std::vector<std::string>{"connected", "disconnected"}));
  EXPECT_EQ(second->events(), (std::vector<std::string>{"connected", "queued 42", "disconnected"}));
  release(socket);
}

TEST_F(SocketObjectTest, SecondStartReleasesItsListenerAtOnce) {
  auto* socket = make_socket(server().issue_token());
  auto first = std::make_shared<RecordingListener>();
  auto second = std::make_shared<RecordingListener>();
  start(socket, listen(first));
  ASSERT_TRUE(first->wait_for_event("connected"));

  // The socket is already running, so this start must neither replace the first listener nor open
  // another connection. The closed event below checks that the first one still gets the traffic.
  start(socket, listen(second));
  EXPECT_EQ(second->releases(), 1);  // during the call

  ASSERT_TRUE(server().wait_for_subscribers(1));
  server().push_event("support:closed", {{"session_id", 5}});
  ASSERT_TRUE(first->wait_for_event("closed 5"));
  stop(socket);
  // A rejected listener is released without being told anything, not even disconnected.
  EXPECT_TRUE(second->events().empty());
  release(socket);
}

TEST_F(SocketObjectTest, ListenerReportingFailureEndsTheThreadUntilStopped) {
  auto* socket = make_socket(server().issue_token());
  auto failing = std::make_shared<RecordingListener>();
  // The argument is the operation name, not the event text. The event is still recorded before the
  // failure is reported, which is why "queued 7" appears below.
  failing->fail_on("queued", "listener gone");
  start(socket, listen(failing));
  ASSERT_TRUE(failing->wait_for_event("connected"));
  ASSERT_TRUE(server().wait_for_subscribers(1));
  server().push_event("support:queued", {{"session_id", 7}});
  // No stop has been called yet, so the release shows that the thread ended by itself after the
  // failing callback.
  ASSERT_TRUE(failing->wait_for_release());
  // A run ended by its listener's failure sends no disconnected event.
  EXPECT_EQ(failing->events(), (std::vector<std::string>{"connected", "queued 7"}));

  // Spent: a start is a no-op that releases its listener; stop joins at once.
  auto ignored = std::make_shared<RecordingListener>();
  start(socket, listen(ignored));
  EXPECT_EQ(ignored->releases(), 1);
  // Needed even though the thread is gone: the object stays spent until it is stopped, and the
  // start below would otherwise be refused as well.
  stop(socket);

  // After the stop the object starts afresh.
  auto next = std::make_shared<RecordingListener>();
  start(socket, listen(next));
  EXPECT_TRUE(next->wait_for_event("connected"));
  stop(socket);
  // Checked again at the end, to show that the later starts did not bring the failed listener
  // back.
  EXPECT_EQ(failing->events(), (std::vector<std::string>{"connected", "queued 7"}));
  EXPECT_TRUE(ignored->events().empty());
  release(socket);
}

TEST_F(SocketObjectTest, ReleasingANeverStoppedSocketStopsIt) {
  auto listener = std::make_shared<RecordingListener>();
  auto* socket = make_socket(server().issue_token());
  start(socket, listen(listener));
  ASSERT_TRUE(listener->wait_for_event("connected"));
  // This is the last reference, since start used up its clone, so the free has to end the run
  // itself.
  release(socket);
  // The thread was joined: its listener has been told and released.
  EXPECT_EQ(listener->events(), (std::vector<std::string>{"connected", "disconnected"}));
  EXPECT_EQ(listener->releases(), 1);
}

TEST_F(SocketObjectTest, ListenerMayStopOrReleaseItsSocketFromTheSocketThread) {
  auto* socket = make_socket(server().issue_token());
  auto listener = std::make_shared<RecordingListener>();
  // The hook runs after each event, so it runs again for disconnected. The exchange gives the
  // pointer to the first callback alone; the second finds null and does nothing, which prevents a
  // double release.
  std::atomic<VarnelFfiWebSocket*> owned{socket};
  listener->set_after_each([&] {
    // The user interface drops its socket inside a callback: stop, then the last reference.
    if (auto* held = owned.exchange(nullptr)) {
      // Runs on the socket thread, where waiting for that same thread to end would deadlock. Both
      // calls must return, and the thread finishes afterwards.
      stop(held);
      release(held);
    }
  });
  start(socket, listen(listener));
  // Also keeps the locals captured by the hook alive until the socket thread has finished with the
  // listener.
  ASSERT_TRUE(listener->wait_for_release());
  EXPECT_EQ(listener->events(), (std::vector<std::string>{"connected", "disconnected"}));
}

TEST_F(SocketObjectTest, StopWhileEventsAreDelivered) {
  auto* socket = make_socket(server().issue_token());
  auto listener = std::make_shared<RecordingListener>();
  start(socket, listen(listener));
  ASSERT_TRUE(listener->wait_for_event("connected"));
  ASSERT_TRUE(server().wait_for_subscribers(1));
  // Pushes 200 events from a second thread, so that the stop below falls into the middle of the
  // stream.
  std::thread pusher([&] {
    server().control_post(
        "/__control/event",
        {{"topic", "support:queued"}, {"data", {{"session_id", 3}}}, {"count", 200}});
  });
  ASSERT_TRUE(listener->wait_for_event("queued 3"));
  stop(socket);
  pusher.join();
  const auto events = listener->events();
  // How many of the 200 events get through depends on timing, so only the end is checked: nothing
  // may follow disconnected.
  EXPECT_EQ(events.back(), "disconnected");
  EXPECT_EQ(listener->releases(), 1);
  release(socket);
}

#ifdef VARNEL_TEST_HOOKS
// Keep-alive pings the relay has seen so far.
std::size_t relay_pings(const varnel::testing::FakeServer& server) {
  // The log covers the server's whole life, including earlier tests, so callers compare against a
  // count taken beforehand.
  std::size_t pings = 0;
  const auto log = server.relay_log();
  for (const auto& entry : log.at("log")) {
    if (entry.at("kind").get<std::string>() == "ping") ++pings;
  }
  return pings;
}

TEST_F(SocketObjectTest, ShortenedTimingsApplyToSocketsMadeAfterwards) {
  const std::size_t before = relay_pings(server());
  varnel_core_test_set_socket_timing(50, 0, 0);
  // The socket takes its timings when it is made. Putting them back before the start therefore
  // does not affect this one, and later tests are not left with the short values.
  auto* socket = make_socket(server().issue_token());
  // Sockets made from here on are back to the product's timings.
  varnel_core_test_set_socket_timing(0, 0, 0);
  auto listener = std::make_shared<RecordingListener>();
  start(socket, listen(listener));
  ASSERT_TRUE(listener->wait_for_event("connected"));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Polls the relay's log because pings are not reported to the listener, as the event list at the
  // end confirms.
  while (relay_pings(server()) == before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  // Reads time out once a second, so the first ping goes out after about one.
  EXPECT_GT(relay_pings(server()), before);
  stop(socket);
  EXPECT_EQ(listener->events(), (std::vector<std::string>{"connected", "disconnected"}));
  release(socket);
}
#endif  // VARNEL_TEST_HOOKS

}  // namespace

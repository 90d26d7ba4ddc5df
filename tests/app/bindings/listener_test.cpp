// The listener table's entries as the core's socket thread calls them, the handle table and
// WsBridge.
#include "bindings/listener.h"

#include <gtest/gtest.h>

#include <vector>

#include "fake_core.h"
#include "sample_records.h"
#include "test_support.h"

namespace varnel::app::bindings::testing {
namespace {

// Turns each callback into one line of text, so a test can compare a whole sequence at once. An
// absent agent reads "none", and a transfer keeps only its session id. onMessage dereferences the
// body, so the message used must have one.
struct Recorder : FfiWsListener {
  std::vector<std::string> events;
  void onConnected() override { events.push_back("connected"); }
  void onDisconnected() override { events.push_back("disconnected"); }
  void onSessionQueued(int64_t id) override { events.push_back("queued " + std::to_string(id)); }
  void onSessionAssigned(int64_t id, std::optional<int64_t> agent) override {
    events.push_back("assigned " + std::to_string(id) + " " +
                     (agent ? std::to_string(*agent) : "none"));
  }
  void onSessionTransferred(int64_t id, std::optional<int64_t>, std::optional<int64_t>) override {
    events.push_back("transferred " + std::to_string(id));
  }
  void onSessionClosed(int64_t id) override { events.push_back("closed " + std::to_string(id)); }
  void onMessage(int64_t id, const FfiMessage& message) override {
    events.push_back("message " + std::to_string(id) + " " + message.body->toStdString());
  }
};

class ListenerBridge : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(library.initializationResult(), InitializationResult::ok); }

  QString errorText(const CallStatus& status) {
    return QString::fromUtf8(reinterpret_cast<const char*>(status.error_buf.data),
                             static_cast<qsizetype>(status.error_buf.len));
  }

  // Declared before library, because members are made in this order and library is built from
  // fake's entries. map is the process-wide table, so the tests release the handles they put
  // there.
  FakeCore fake;
  CoreLibrary library{fake.entries()};
  const FfiWsListenerVtable& vt = listenerVtable();
  HandleMap& map = HandleMap::shared();
};

TEST_F(ListenerBridge, HandlesCountUpAndAreNeverReused) {
  // A table of its own, so counting starts at 1 whatever the shared one has handed out. If handle
  // 1 were given out again, a caller still holding it would reach a listener it was never meant
  // for.
  HandleMap local;
  auto listener = std::make_shared<Recorder>();
  EXPECT_EQ(local.insert(listener), 1u);
  local.remove(1);
  EXPECT_EQ(local.insert(listener), 2u);
  EXPECT_EQ(local.insert(listener), 3u);  // the same listener again gets a new handle
  EXPECT_THROW(local.get(1), BindingError);
  EXPECT_EQ(local.get(2), listener);
}

TEST_F(ListenerBridge, EventsReachTheListenerInOrder) {
  auto recorder = std::make_shared<Recorder>();
  const uint64_t handle = map.insert(recorder);
  CallStatus status{};
  vt.on_connected(handle, nullptr, &status);
  vt.on_session_queued(handle, 5, nullptr, &status);
  // One tag byte, 1 for a present value, then the agent's id in eight bytes with the highest
  // first: seven zeros and a 9 read as 9, hence "assigned 5 9".
  const ByteBuffer agent = fake.makeBuffer({1, 0, 0, 0, 0, 0, 0, 0, 9});
  vt.on_session_assigned(handle, 5, agent, nullptr, &status);
  const ByteBuffer message = fake.makeBuffer(bytesOf(sampleMessage()));
  vt.on_message(handle, 42, message, nullptr, &status);
  vt.on_session_closed(handle, 5, nullptr, &status);
  vt.on_disconnected(handle, nullptr, &status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(recorder->events,
            (std::vector<std::string>{"connected", "queued 5", "assigned 5 9", "message 42 Anbei",
                                      "closed 5", "disconnected"}));
  // Exactly one free each: the entry gives back the buffers passed to it, so its caller must not
  // free them again.
  EXPECT_EQ(fake.freeCount(agent.data), 1);
  EXPECT_EQ(fake.freeCount(message.data), 1);
  vt.release(handle);
  EXPECT_FALSE(map.contains(handle));
}

TEST_F(ListenerBridge, StaleHandleIsReportedAndNoListenerRuns) {
  auto recorder = std::make_shared<Recorder>();
  const uint64_t handle = map.insert(recorder);
  vt.release(handle);
  CallStatus status{};
  const ByteBuffer message = fake.makeBuffer(bytesOf(sampleMessage()));
  vt.on_message(handle, 1, message, nullptr, &status);
  // The failed lookup comes back as code 2 with its text in error_buf, and no exception reaches
  // the caller.
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(errorText(status), QStringLiteral("unexpectedStaleHandle"));
  EXPECT_TRUE(recorder->events.empty());
  EXPECT_EQ(fake.freeCount(message.data), 1);  // unread arguments are given back
}

TEST_F(ListenerBridge, UnreadableArgumentIsReportedAndNoListenerRuns) {
  auto recorder = std::make_shared<Recorder>();
  const uint64_t handle = map.insert(recorder);
  CallStatus status{};
  // An optional begins with 0 for absent or 1 for present; 2 is neither, so the entry gives up
  // before it calls the listener.
  const ByteBuffer agent = fake.makeBuffer({2});
  vt.on_session_assigned(handle, 5, agent, nullptr, &status);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(errorText(status), QStringLiteral("unexpectedOptionalTag"));
  EXPECT_TRUE(recorder->events.empty());
  EXPECT_EQ(fake.freeCount(agent.data), 0);  // a malformed buffer stays unreleased
  vt.release(handle);
}

TEST_F(ListenerBridge, ReleasingTwiceLogsTheMissingHandle) {
  const uint64_t handle = map.insert(std::make_shared<Recorder>());
  // Counted after the insert, so the two releases together must lower it by exactly one; the
  // second finds nothing and only logs.
  const size_t before = map.size();
  ::testing::internal::CaptureStderr();
  vt.release(handle);
  vt.release(handle);
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("FfiWsListener"), std::string::npos);
  EXPECT_NE(out.find("missing on release"), std::string::npos);
  EXPECT_EQ(map.size(), before - 1);
}

TEST_F(ListenerBridge, BridgeForwardsToItsClosures) {
  auto bridge = std::make_shared<WsBridge>();
  std::vector<std::string> seen;
  bridge->onConnectedChange = [&](bool up) { seen.push_back(up ? "up" : "down"); };
  bridge->onSessionChange = [&](int64_t id) { seen.push_back("session " + std::to_string(id)); };
  const uint64_t handle = map.insert(bridge);
  CallStatus status{};
  vt.on_connected(handle, nullptr, &status);
  // Both agents are absent, each a single 0 byte. The bridge reports a transfer as a plain session
  // change, here "session 8".
  vt.on_session_transferred(handle, 8, fake.makeBuffer({0}), fake.makeBuffer({0}), nullptr,
                            &status);
  // No message closure: the event is dropped and the entry still succeeds.
  vt.on_message(handle, 8, fake.makeBuffer(bytesOf(sampleMessage())), nullptr, &status);
  vt.on_disconnected(handle, nullptr, &status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"up", "session 8", "down"}));
  // The buffers of both agents and of the message are back, although the message had no closure to
  // go to.
  EXPECT_EQ(fake.liveBuffers(), 0u);
  vt.release(handle);
}

TEST_F(ListenerBridge, ExceptionsInsideAListenerStayOnThisSide) {
  auto bridge = std::make_shared<WsBridge>();
  bridge->onSessionChange = [](int64_t) { throw std::runtime_error("model gone"); };
  const uint64_t handle = map.insert(bridge);
  CallStatus status{};
  ::testing::internal::CaptureStderr();
  // An exception must not travel through the core's frames, so the entry stops it, and the status
  // stays 0: the core is not told. Capturing stderr keeps whatever is logged out of the test's
  // output.
  vt.on_session_queued(handle, 1, nullptr, &status);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status.code, 0);
  vt.release(handle);
}

}  // namespace
}  // namespace varnel::app::bindings::testing

// The connection loop against the fake support server's relay.
#include "net/ws/websocket_service.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/root_certs.h"
#include "net/ws/ws_frames.h"
#include "testing/fake_server.h"
#include "ws_test_support.h"

namespace varnel::net::ws {
namespace {

using namespace std::chrono_literals;
using test::RecordingListener;
using test::RecordingSleeper;
using testing::FakeServer;
using Pauses = std::vector<std::chrono::milliseconds>;
using Events = std::vector<std::string>;

// Short read time-outs, no pings, and reconnect waits that are recorded instead of slept (one
// sleeper call per wait).
WsTiming quick_timing(RecordingSleeper& sleeper, std::function<void(std::size_t)> after_each = {}) {
  WsTiming timing;
  timing.read_timeout = 50ms;
  // Far longer than a test runs, so no ping shows up in the relay's log unless a test shortens the
  // interval.
  timing.ping_interval = 1h;
  // A slice longer than the longest wait of 30 s keeps each wait in one piece. With shorter slices
  // one wait would be recorded as several pauses.
  timing.wait_slice = 1h;
  timing.sleep = sleeper.sleeper(std::move(after_each));
  timing.transport.open = 10s;
  return timing;
}

// One service run on its own thread.
class Running {
 public:
  // Without a listener of its own the run gets a RecordingListener. The service thread starts
  // before the constructor returns, so faults meant for the first connection must be scripted
  // before a Running is built.
  Running(std::string url, std::string token, WsTiming timing,
          std::shared_ptr<WsListener> listener = nullptr)
      : listener_(listener ? std::move(listener) : std::make_shared<RecordingListener>()) {
    auto ended = std::make_shared<std::promise<void>>();
    ended_ = ended->get_future();
    // Started in the body, when listener_, stop_ and ended_ are already set. The lambda uses
    // members through this, so the object must stay in place; its declared destructor and its
    // thread member rule out moving and copying. An exception leaving the lambda would end the
    // process, so a listener that throws has to be run directly, as the failing listener test
    // does.
    thread_ = std::thread(
        [this, url = std::move(url), token = std::move(token), timing = std::move(timing), ended] {
          WebSocketService(url, token, timing).run(listener_, stop_);
          ended->set_value();
        });
  }
  // Also covers a test that returns early from a failed ASSERT: destroying a thread that is still
  // joinable would terminate the process. The join has no time limit, unlike stop(), so a run that
  // ignores the flag hangs here.
  ~Running() {
    stop_->store(true);
    thread_.join();
  }

  // Valid only when the listener is a RecordingListener or derives from it, because the cast is
  // unchecked.
  RecordingListener& listener() { return static_cast<RecordingListener&>(*listener_); }
  const std::shared_ptr<std::atomic<bool>>& stop_flag() { return stop_; }

  // Sets the stop flag and waits for the run to end; false when it did not end in time.
  bool stop(std::chrono::milliseconds bound = 5s) {
    stop_->store(true);
    return ended(bound);
  }
  // Waiting does not consume the future, so this can be called repeatedly, also after stop().
  bool ended(std::chrono::milliseconds bound = 5s) {
    return ended_.wait_for(bound) == std::future_status::ready;
  }

 private:
  std::shared_ptr<WsListener> listener_;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::future<void> ended_;
  std::thread thread_;
};

// Fetches the relay's log anew on each call and returns the entries of one kind in log order. The
// result is a snapshot that does not grow afterwards.
nlohmann::json entries(const FakeServer& server, std::string_view kind) {
  nlohmann::json found = nlohmann::json::array();
  const auto log = server.relay_log();
  for (const auto& entry : log.at("log")) {
    if (entry.at("kind").get<std::string>() == kind) found.push_back(entry);
  }
  return found;
}

// Polls until at least n entries exist, so a caller that needs an exact number must still compare
// it. The relay logs from its own side of the connection, which may lag behind what the client has
// already reported.
bool wait_for_entries(const FakeServer& server, std::string_view kind, std::size_t n) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (entries(server, kind).size() < n) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Each test gets a fresh server, and with it an empty relay log. The server is declared first
// because the token is issued by it. A Running built in a test body is destroyed before these
// members, so its thread never outlives the server or the sleeper.
class WebSocketServiceTest : public ::testing::Test {
 protected:
  FakeServer server;
  std::string token = server.issue_token();
  RecordingSleeper sleeper;
};

TEST_F(WebSocketServiceTest, SendsBearerAndSubscribeThenReportsEventsInOrder) {
  Running run(server.relay_url(), token, quick_timing(sleeper));
  ASSERT_TRUE(run.listener().wait_for_count(1));
  // A connected client does not yet mean that the relay has read the subscribe message. Waiting
  // for it makes the log complete for the checks below and keeps the pushed events from being sent
  // before there is a subscriber.
  ASSERT_TRUE(server.wait_for_subscribers(1));

  const auto handshake = entries(server, "handshake").at(0);
  std::string authorization;
  for (const auto& header : handshake.at("headers")) {
    if (header.at(0) == "Authorization") authorization = header.at(1);
  }
  EXPECT_EQ(authorization, "Bearer " + token);
  const auto texts = entries(server, "text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts.at(0).at("data"), build_subscribe());

  server.push_event("support:queued", {{"session_id", 11}});
  server.push_event("support:assigned", {{"session_id", 11}, {"agent_id", 2}});
  server.push_event("support:transferred",
                    {{"session_id", 11}, {"from_agent_id", 2}, {"to_agent_id", 3}});
  // The id is a string here, not a number, and must still be reported as 11.
  server.push_event("support:closed", {{"session_id", "11"}});
  const auto message = server.push_customer_message(104, "Guten Tag");
  // One "connected" plus the five events pushed above.
  ASSERT_TRUE(run.listener().wait_for_count(6));
  EXPECT_EQ(run.listener().events(),
            (Events{"connected", "queued 11", "assigned 11 agent=2", "transferred 11 from=2 to=3",
                    "closed 11",
                    "message 104 id=" + std::to_string(message.at("id").get<std::int64_t>()) +
                        " body=Guten Tag"}));
  EXPECT_TRUE(sleeper.pauses().empty());
}

TEST_F(WebSocketServiceTest, FramesItCannotUseNeverDropTheConnection) {
  // Sent as soon as the client connects: text that is not JSON, a binary frame, an unknown topic,
  // a session id of 0, and data that is not an object. The valid event for session 7 comes last,
  // so its arrival proves that the five before it were read and skipped.
  server.relay_fault({{"kind", "frames"},
                      {"frames",
                       {{{"text", "not json"}},
                        {{"binary_b64", "AAEC"}},
                        {{"text", R"({"topic":"support:typing","data":{"session_id":1}})"}},
                        {{"text", R"({"topic":"support:queued","data":{"session_id":0}})"}},
                        {{"text", R"({"topic":"support:queued","data":[]})"}},
                        {{"text", R"({"topic":"support:queued","data":{"session_id":7}})"}}}}});
  Running run(server.relay_url(), token, quick_timing(sleeper));
  ASSERT_TRUE(run.listener().wait_for_count(2));
  // Cut-off JSON in the middle of a live session; event 8 must still come through on the same
  // connection.
  server.relay_send_raw("{\"topic\":");
  server.push_event("support:queued", {{"session_id", 8}});
  ASSERT_TRUE(run.listener().wait_for_count(3));

  EXPECT_EQ(run.listener().events(), (Events{"connected", "queued 7", "queued 8"}));
  EXPECT_EQ(entries(server, "open").size(), 1u);
  EXPECT_TRUE(entries(server, "closed").empty());
}

TEST_F(WebSocketServiceTest, StopWhileConnectedSendsCloseFrameAndReportsDisconnected) {
  Running run(server.relay_url(), token, quick_timing(sleeper));
  ASSERT_TRUE(run.listener().wait_for_count(1));
  ASSERT_TRUE(run.stop());

  EXPECT_EQ(run.listener().events(), (Events{"connected", "disconnected"}));
  // The run may have ended before the relay has logged the close, so the entry is awaited rather
  // than read at once.
  ASSERT_TRUE(wait_for_entries(server, "closed", 1));
  // The relay reports a close frame that carries no status code as code 0 (a dropped
  // connection would be 1006).
  EXPECT_EQ(entries(server, "closed").at(0).at("code"), 0);
  EXPECT_TRUE(sleeper.pauses().empty());
}

TEST_F(WebSocketServiceTest, ServerCloseRefusedUpgradeAndStalledHandshakeLeadToTheNextWait) {
  // Refused twice, then a connection the relay closes, then refused and stalled once more.
  server.relay_fault({{"kind", "refuse"}, {"status", 403}, {"times", 2}});
  server.relay_fault({{"kind", "close_after"}, {"frames", 0}});
  // The hook runs as part of the third wait, so both faults are in place before the fourth
  // attempt. The whole course is: refused (2 s), refused (4 s), connected and closed (2 s),
  // refused (4 s), stalled (8 s), connected.
  auto timing = quick_timing(sleeper, [&](std::size_t pauses) {
    if (pauses == 3) {
      server.relay_fault({{"kind", "refuse"}, {"status", 500}});
      server.relay_fault({{"kind", "stall"}, {"seconds", 30}});
    }
  });
  // Bounds the stalled handshake, which would otherwise hold the attempt for up to the usual 10 s
  // of quick_timing.
  timing.transport.open = 300ms;
  Running run(server.relay_url(), token, timing);
  ASSERT_TRUE(run.listener().wait_for_count(3));
  ASSERT_TRUE(run.stop());

  EXPECT_EQ(run.listener().events(),
            (Events{"connected", "disconnected", "connected", "disconnected"}));
  // After the session that connected, the waits start again from the first.
  EXPECT_EQ(sleeper.pauses(), (Pauses{2s, 4s, 2s, 4s, 8s}));
}

TEST_F(WebSocketServiceTest, WaitsGrowToThirtySecondsAndStayThere) {
  server.relay_fault({{"kind", "refuse"}, {"status", 401}, {"times", -1}});
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto listener = std::make_shared<RecordingListener>();
  auto timing = quick_timing(sleeper, [&](std::size_t n) {
    // The run is on the test's own thread, so only this hook can end it. Stopping in the seventh
    // wait means there is no eighth attempt, which gives seven refusals for seven waits.
    if (n == 7) stop->store(true);
  });
  WebSocketService(server.relay_url(), token, timing).run(listener, stop);

  // Doubling gives 2, 4, 8 and 16 s; the next step would be 32 s and is held at 30 s.
  EXPECT_EQ(sleeper.pauses(), (Pauses{2s, 4s, 8s, 16s, 30s, 30s, 30s}));
  // No session was ever established, so there is no "disconnected" either.
  EXPECT_TRUE(listener->events().empty());
  EXPECT_EQ(entries(server, "refused").size(), 7u);
}

TEST_F(WebSocketServiceTest, UnusableUrlsAndHeaderBreakingTokensKeepRetryingWithoutTraffic) {
  const auto port = std::to_string(server.port());
  // The first seven cases have a URL that cannot be used: malformed, of another scheme, or with a
  // port above 65535. The last four have a good URL but a token with a control character, which
  // must not get into a header line. The NUL case passes its length, since a plain C string would
  // end at the "a".
  const struct {
    std::string url;
    std::string token;
  } cases[] = {
      {"not a url", token},
      {"", token},
      {"ws://", token},
      {"wss://[::1", token},
      {"ftp://127.0.0.1:" + port + "/relay", token},
      {"http://127.0.0.1:" + port + "/relay", token},
      {"ws://127.0.0.1:99999/relay", token},
      {server.relay_url(), token + "\r\nX-Injected: 1"},
      {server.relay_url(), token + "\n"},
      {server.relay_url(), std::string("a\0b", 3)},
      {server.relay_url(), token + "\x7f"},
  };
  for (const auto& c : cases) {
    // A new sleeper for each case, so each list of waits starts from 2 s.
    RecordingSleeper pauses;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto listener = std::make_shared<RecordingListener>();
    auto timing = quick_timing(pauses, [&](std::size_t n) {
      if (n == 3) stop->store(true);
    });
    WebSocketService(c.url, c.token, timing).run(listener, stop);
    EXPECT_EQ(pauses.pauses(), (Pauses{2s, 4s, 8s})) << c.url;
    EXPECT_TRUE(listener->events().empty()) << c.url;
  }
  // Checked once for all cases: even those with the server's real URL must fail before an upgrade
  // request reaches it.
  EXPECT_TRUE(entries(server, "handshake").empty());
}

TEST_F(WebSocketServiceTest, PingsAfterTheIntervalAndAnswersTheRelaysPings) {
  auto timing = quick_timing(sleeper);
  timing.read_timeout = 20ms;
  // With reads that give up after 20 ms, about seven of them fit into one interval.
  timing.ping_interval = 150ms;
  Running run(server.relay_url(), token, timing);
  ASSERT_TRUE(run.listener().wait_for_count(1));
  // A second ping on the same connection means the first was answered: an unanswered one would
  // have dropped the connection by then. The event list at the end confirms that there was no
  // reconnect.
  ASSERT_TRUE(wait_for_entries(server, "ping", 2));
  EXPECT_EQ(entries(server, "ping").at(0).at("data_b64"), "");
  server.control_post("/__control/relay/send", {{"ping_b64", "aGk="}});
  ASSERT_TRUE(wait_for_entries(server, "pong", 1));
  ASSERT_TRUE(run.stop());
  EXPECT_EQ(run.listener().events(), (Events{"connected", "disconnected"}));
}

TEST_F(WebSocketServiceTest, StopWhileWaitingEndsTheRunWithoutEvents) {
  server.relay_fault({{"kind", "refuse"}, {"times", -1}});
  WsTiming timing;  // real 200 ms slices of a 2 s wait
  timing.read_timeout = 50ms;
  Running run(server.relay_url(), token, timing);
  ASSERT_TRUE(wait_for_entries(server, "refused", 1));
  // The bound is shorter than the first wait of 2 s, so this passes only when the flag is looked
  // at between slices instead of after the whole wait.
  ASSERT_TRUE(run.stop(1s));
  EXPECT_TRUE(run.listener().events().empty());
}

TEST_F(WebSocketServiceTest, StopWhileTheUpgradeStallsEndsTheAttempt) {
  server.relay_fault({{"kind", "stall"}, {"seconds", 60}});
  auto timing = quick_timing(sleeper);
  // With a bound of an hour only the stop flag can end the stalled attempt within the second
  // allowed below.
  timing.transport.open = 1h;
  Running run(server.relay_url(), token, timing);
  ASSERT_TRUE(wait_for_entries(server, "stalled", 1));
  ASSERT_TRUE(run.stop(1s));
  EXPECT_TRUE(run.listener().events().empty());
  // An attempt ended by the flag is not followed by a reconnect wait.
  EXPECT_TRUE(sleeper.pauses().empty());
}

TEST_F(WebSocketServiceTest, AStopFlagSetBeforehandEndsTheRunWithoutConnecting) {
  auto stop = std::make_shared<std::atomic<bool>>(true);
  auto listener = std::make_shared<RecordingListener>();
  // Called directly, with nothing that could stop it later, so run must notice the flag before its
  // first attempt and return by itself.
  WebSocketService(server.relay_url(), token, quick_timing(sleeper)).run(listener, stop);
  EXPECT_TRUE(listener->events().empty());
  EXPECT_TRUE(entries(server, "handshake").empty());
}

TEST_F(WebSocketServiceTest, AFailingListenerEndsTheRunWithoutCloseFrameOrReconnect) {
  struct Failing : RecordingListener {
    void on_event(WsEvent event) override {
      // Looked up before the event is moved into the base class, as a moved-from event should not
      // be examined. The event is recorded first and the exception thrown after, so the failing
      // event still appears in the list.
      const bool fail = std::holds_alternative<WsEvent::Queued>(event.value);
      RecordingListener::on_event(std::move(event));
      if (fail) throw std::runtime_error("listener failed");
    }
  };
  auto listener = std::make_shared<Failing>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // The second event must not be delivered once the listener has thrown on the first.
  server.relay_fault({{"kind", "frames"},
                      {"frames",
                       {{{"text", R"({"topic":"support:queued","data":{"session_id":5}})"}},
                        {{"text", R"({"topic":"support:queued","data":{"session_id":6}})"}}}}});
  // Run on the test's own thread, where the exception can be caught.
  EXPECT_THROW(
      WebSocketService(server.relay_url(), token, quick_timing(sleeper)).run(listener, stop),
      std::runtime_error);

  EXPECT_EQ(listener->events(), (Events{"connected", "queued 5"}));
  ASSERT_TRUE(wait_for_entries(server, "closed", 1));
  // Code 0 would stand for a close frame without a status, so any other code shows that the
  // connection was simply dropped.
  EXPECT_NE(entries(server, "closed").at(0).at("code"), 0);
  EXPECT_EQ(entries(server, "open").size(), 1u);
  EXPECT_TRUE(sleeper.pauses().empty());
}

// A server that accepts TCP and then says nothing: the TLS handshake is bounded by the open
// time-out, and the stop flag ends it without waiting for that bound.
TEST(WebSocketServiceSilentPeer, SilentTlsPeerTimesOutAndStopEndsAPendingHandshake) {
  {
    test::SilentServer silent;
    const auto url = "wss://127.0.0.1:" + std::to_string(silent.port()) + "/relay";
    RecordingSleeper sleeper;
    auto timing = quick_timing(sleeper);
    timing.transport.open = 200ms;
    Running run(url, "t", timing);
    // Reaching a second wait takes two attempts that each ran into the 200 ms bound. The waits are
    // not slept, so this is quick.
    ASSERT_TRUE(sleeper.wait_for_count(2));
    ASSERT_TRUE(run.stop());
    // Only the first wait is compared, because the number of further attempts before the stop
    // depends on timing.
    EXPECT_EQ(sleeper.pauses().at(0), 2s);
    EXPECT_TRUE(run.listener().events().empty());
  }
  {
    test::SilentServer silent;
    const auto url = "wss://127.0.0.1:" + std::to_string(silent.port()) + "/relay";
    RecordingSleeper sleeper;
    auto timing = quick_timing(sleeper);
    timing.transport.open = 1h;
    Running run(url, "t", timing);
    // Once the peer has accepted the connection, the client is left waiting in the TLS handshake,
    // which is the state the stop has to interrupt.
    ASSERT_TRUE(silent.wait_for_connections(1));
    ASSERT_TRUE(run.stop(1s));
    EXPECT_TRUE(sleeper.pauses().empty());
    EXPECT_TRUE(run.listener().events().empty());
  }
}

// Needs the test authority hook (VARNEL_TEST_HOOKS) to trust the fake server's CAs.
#ifdef VARNEL_TEST_HOOKS
TEST(WebSocketServiceTls, VerifiesTheRelayAgainstTrustedRootsAndItsName) {
  FakeServer server({.tls = true});
  // Has to come before the run starts, or the first handshake would find no trusted root for this
  // server.
  net::add_test_root_pem(server.ca_pem());
  const auto token = server.issue_token();
  {
    // By name: resolved, sent as the server name, checked against the certificate's names.
    RecordingSleeper sleeper;
    Running run("wss://localhost:" + std::to_string(server.port()) + "/relay", token,
                quick_timing(sleeper));
    ASSERT_TRUE(run.listener().wait_for_count(1));
    server.push_event("support:closed", {{"session_id", 3}});
    ASSERT_TRUE(run.listener().wait_for_count(2));
    // Stops before the events are compared, so that "disconnected" is already in the list.
    ASSERT_TRUE(run.stop());
    EXPECT_EQ(run.listener().events(), (Events{"connected", "closed 3", "disconnected"}));
  }
  // A name mismatch, an expired and a self-signed certificate are refused, although the
  // server's authority is trusted.
  const std::vector<std::string> refused[] = {
      {"--cert-host", "other.test"}, {"--cert-kind", "expired"}, {"--cert-kind", "self-signed"}};
  for (const auto& args : refused) {
    FakeServer other({.tls = true, .extra_args = args});
    // With this server's own authority trusted too, a refusal must come from the certificate's
    // name, dates or signer.
    net::add_test_root_pem(other.ca_pem());
    RecordingSleeper sleeper;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto listener = std::make_shared<RecordingListener>();
    auto timing = quick_timing(sleeper, [&](std::size_t n) {
      if (n == 2) stop->store(true);
    });
    WebSocketService(other.relay_url(), other.issue_token(), timing).run(listener, stop);
    EXPECT_TRUE(listener->events().empty()) << args[1];
    EXPECT_EQ(sleeper.pauses(), (Pauses{2s, 4s})) << args[1];
    // No upgrade request arrived, so the bearer token in its header was not sent to a peer that
    // failed the check.
    EXPECT_TRUE(entries(other, "handshake").empty()) << args[1];
  }
}
#endif  // VARNEL_TEST_HOOKS

// The wait is 2^n seconds with a ceiling of 30 s: n = 4 gives 16 s, n = 5 would give 32 s. The
// cases 64 and UINT32_MAX make sure that large attempt numbers stay at the ceiling instead of
// overflowing or wrapping round to a short wait.
TEST(ReconnectWait, DoublesFromTwoSecondsUpToThirty) {
  const struct {
    std::uint32_t n;
    std::chrono::milliseconds wait;
  } cases[] = {{1, 2s},  {2, 4s},  {3, 8s},   {4, 16s},
               {5, 30s}, {6, 30s}, {64, 30s}, {UINT32_MAX, 30s}};
  for (const auto& c : cases) EXPECT_EQ(reconnect_wait(c.n), c.wait) << c.n;
}

// The cap takes the place of the 30 s ceiling, so it can also raise it: attempt 6 waits the full
// 64 s under a cap of 2 min. A cap below the first step applies at once, as 300 ms does for
// attempt 1, while 5 s leaves 2 s and 4 s alone and cuts 8 s to 5 s.
TEST(ReconnectWait, ACapShortensTheLongerWaits) {
  const struct {
    std::uint32_t n;
    std::chrono::milliseconds cap;
    std::chrono::milliseconds wait;
  } cases[] = {{1, 300ms, 300ms}, {3, 300ms, 300ms}, {UINT32_MAX, 300ms, 300ms},
               {1, 5s, 2s},       {2, 5s, 4s},       {3, 5s, 5s},
               {6, 2min, 64s},    {31, 2min, 2min},  {UINT32_MAX, 2min, 2min}};
  for (const auto& c : cases) EXPECT_EQ(reconnect_wait(c.n, c.cap), c.wait) << c.n;
}

}  // namespace
}  // namespace varnel::net::ws

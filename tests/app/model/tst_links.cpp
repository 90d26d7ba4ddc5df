// Live links of the session model: link states, socket events from their own threads, restarts,
// sign-out and teardown with running sockets.
#include <QTest>
#include <QThread>
#include <any>
#include <atomic>
#include <thread>

#include "fakes/model_test_environment.h"
#include "model/session_model.h"
#include "model_probe.h"
#include "platform/keychain.h"

using namespace varnel::app::model;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiMessage;
using varnel::app::bindings::FfiPushConfig;
using varnel::app::bindings::FfiSession;
using varnel::app::bindings::FfiSessionList;
using varnel::app::bindings::FfiWsListener;
using varnel::app::platform::tokenItemName;
using namespace varnel::testing;

namespace {

const QString kA = QStringLiteral("https://a.example");
const QString kB = QStringLiteral("https://b.example:8443/support");
const QString kKeyA = kA + QStringLiteral("#1");
const QString kKeyB = kB + QStringLiteral("#2");
const QString kRelayA = QStringLiteral("wss://a.example/relay");
const QString kRelayB = QStringLiteral("wss://b.example:8443/relay");

FfiPushConfig relay(const QString& url) {
  return FfiPushConfig{true, url, {}, {}};
}

// The two accounts stored, each with a token, published without a sign-in.
void storeTwo(ModelTestEnvironment& env, SessionModel& model, bool tokenB = true) {
  env.settings.setValue(
      "support.accounts",
      storeText({storedAccount(kA, 1, "Alpha"), storedAccount(kB, 2, "Beta")}, kKeyA));
  env.keychain.set("tok-a", tokenItemName(kKeyA));
  if (tokenB) env.keychain.set("tok-b", tokenItemName(kKeyB));
  env.core.client(kA)->answer("me", profile(1, "anna"));
  env.core.client(kB)->answer("me", profile(2, "bernd"));
  SessionModelProbe::persistAccounts(model);
}

std::optional<LinkState> stateOf(const SessionModel& model, const QString& key) {
  const auto it = model.linkStates().constFind(key);
  if (it == model.linkStates().cend()) return std::nullopt;
  return *it;
}

FfiMessage message(int64_t id, int64_t sessionId, const QString& sender,
                   std::optional<QString> body = QStringLiteral("Hallo")) {
  FfiMessage m{};
  m.id = id;
  m.sessionId = sessionId;
  m.senderType = sender;
  m.messageType = QStringLiteral("text");
  m.body = std::move(body);
  return m;
}

// Opens session `id` of account `key` in the model's state (the conversation's own loading is
// not under test here).
void openConversation(SessionModel& model, const QString& key, int64_t id) {
  FfiSession session{};
  session.id = id;
  session.displayName = QStringLiteral("Kunde");
  auto& d = SessionModelProbe::d(model);
  d.selected = session;
  d.selectedAccountKey = key;
}

// The socket made last for `relayUrl` (links start side by side, in no fixed order).
std::shared_ptr<FakeWebSocket> socketFor(ModelTestEnvironment& env, const QString& relayUrl) {
  for (qsizetype i = env.core.sockets.size() - 1; i >= 0; --i) {
    if (env.core.sockets[i]->relayUrl == relayUrl) return env.core.sockets[i];
  }
  return nullptr;
}

FfiSession session(int64_t id, const QString& lastMessageAt, const QString& name) {
  FfiSession s{};
  s.id = id;
  s.displayName = name;
  s.status = QStringLiteral("queue");
  s.lastMessageAt = lastMessageAt;
  return s;
}

// A live message written at `time`.
FfiMessage liveMessage(int64_t id, int64_t sessionId, const QString& sender, const QString& time,
                       const QString& body) {
  FfiMessage m = message(id, sessionId, sender, body);
  m.createdAt = time;
  return m;
}

// Both accounts live, B listing nothing, A's link up and its list (session 1, "Eins") published
// as `answerA` gives it; reloads are not spaced out.
struct LiveRig {
  ModelTestEnvironment env;
  SessionModel model{env.env()};
  std::shared_ptr<FakeWebSocket> socketA;

  LiveRig() {
    env.core.client(kA)->answer("pushConfig", relay(kRelayA));
    env.core.client(kB)->answer("pushConfig", relay(kRelayB));
    storeTwo(env, model);
    SessionModelProbe::withoutReloadSpacing(model);
    env.core.client(kB)->answer("sessionList", FfiSessionList{{}, 0});
    answerA(QStringLiteral("10:00"), QStringLiteral("Hallo"));
    model.startLinks();
    env.settle();
    model.reloadSessions(false);
    env.settle();
    socketA = socketFor(env, kRelayA);
    socketA->deliver([](FfiWsListener& l) { l.onConnected(); });
    env.settle();
  }
  // A's list from now on: session 1 last written at `time`, and the sessions `others`.
  void answerA(const QString& time, const QString& last, const QString& status = "active",
               const QList<int64_t>& others = {}) {
    QList<FfiSession> sessions;
    if (!time.isEmpty()) {
      FfiSession one = session(1, time, QStringLiteral("Eins"));
      one.lastMessage = last;
      one.status = status;
      sessions.append(one);
    }
    for (const int64_t id : others) sessions.append(session(id, QStringLiteral("09:00"), "Kunde"));
    env.core.client(kA)->answer("sessionList", FfiSessionList{sessions, 0});
  }
  void deliver(const FfiMessage& live) {
    socketA->deliver([live](FfiWsListener& l) { l.onMessage(live.sessionId, live); });
    env.settle();
  }
  // Reloads that may raise notices: the agent's own and a poll's.
  void reloadRaising() {
    model.reloadSessions(false);
    env.settle();
    SessionModelProbe::pollList(model);
    env.settle();
  }
  QString lastMessageOfOne() const {
    for (const auto& row : model.sessions()) {
      if (row.accountKey == kKeyA && row.session.id == 1)
        return row.session.lastMessage.value_or("");
    }
    return {};
  }
};

QList<int64_t> messageIds(const SessionModel& model) {
  QList<int64_t> ids;
  for (const auto& m : model.messages()) ids.append(m.id);
  return ids;
}

}  // namespace

Q_DECLARE_METATYPE(std::optional<LinkState>)

class LinksTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void linkStates_data() {
    QTest::addColumn<bool>("token");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<std::optional<QString>>("relayUrl");
    QTest::addColumn<std::optional<LinkState>>("state");
    QTest::addColumn<bool>("socket");

    const std::optional<QString> relayUrl = kRelayB;
    QTest::newRow("relay") << true << false << true << relayUrl
                           << std::optional(LinkState::connecting) << true;
    QTest::newRow("enabled, empty relay") << true << false << true << std::optional<QString>("")
                                          << std::optional(LinkState::polling) << false;
    QTest::newRow("enabled, no relay") << true << false << true << std::optional<QString>()
                                       << std::optional(LinkState::polling) << false;
    QTest::newRow("disabled with relay")
        << true << false << false << relayUrl << std::optional(LinkState::polling) << false;
    QTest::newRow("fetch fails") << true << true << true << relayUrl
                                 << std::optional(LinkState::unreachable) << false;
    QTest::newRow("no token") << false << false << true << relayUrl << std::optional<LinkState>()
                              << false;
  }
  void linkStates() {
    QFETCH(bool, token);
    QFETCH(bool, fails);
    QFETCH(bool, enabled);
    QFETCH(std::optional<QString>, relayUrl);
    QFETCH(std::optional<LinkState>, state);
    QFETCH(bool, socket);

    ModelTestEnvironment env;
    SessionModel model(env.env());
    env.core.client(kA)->answer("pushConfig", relay(kRelayA));
    if (fails) {
      env.core.client(kB)->fail("pushConfig", FfiApiError(FfiApiError::Kind::Network, "weg"));
    } else {
      env.core.client(kB)->answer("pushConfig", FfiPushConfig{enabled, relayUrl, {}, {}});
    }
    storeTwo(env, model, token);
    model.startLinks();
    if (token) QCOMPARE(stateOf(model, kKeyB), std::optional(LinkState::connecting));
    env.settle();

    QCOMPARE(stateOf(model, kKeyB), state);
    QCOMPARE(env.core.sockets.size(), socket ? 2 : 1);
    if (socket) {
      const auto made = socketFor(env, kRelayB);
      QCOMPARE(made->relayUrl, kRelayB);
      QCOMPARE(made->token, QStringLiteral("tok-b"));
      QVERIFY(made->running());
    }
    // The profile of an account without one was fetched for its link.
    QCOMPARE(model.meByAccount().contains(kKeyB), token);
    QCOMPARE(env.core.client(kB)->callCount("pushConfig"), token ? 1 : 0);
    // A polled account starts the loop.
    QCOMPARE(SessionModelProbe::d(model).pollLoop.has_value(),
             state == LinkState::polling || state == LinkState::unreachable);
  }

  // Connection changes from the socket's own thread reach the state on the main thread only.
  void socketEventsArriveOnTheMainThread() {
    ModelTestEnvironment env;
    SessionModel model(env.env());
    env.core.client(kA)->answer("pushConfig", relay(kRelayA));
    env.core.client(kB)->answer("pushConfig", relay(kRelayB));
    storeTwo(env, model);
    model.startLinks();
    env.settle();
    QCOMPARE(env.core.sockets.size(), 2);

    QThread* const main = QThread::currentThread();
    int offMain = 0;
    connect(&model, &SessionModel::linkStatesChanged, this, [&] {
      if (QThread::currentThread() != main) ++offMain;
    });
    socketFor(env, kRelayA)->deliver([](FfiWsListener& l) { l.onConnected(); });
    socketFor(env, kRelayB)->deliver([](FfiWsListener& l) { l.onConnected(); });
    // Delivered on the socket thread, not yet applied: the closures only post.
    QCOMPARE(stateOf(model, kKeyA), std::optional(LinkState::connecting));
    env.settle();
    QCOMPARE(stateOf(model, kKeyA), std::optional(LinkState::up));
    QCOMPARE(stateOf(model, kKeyB), std::optional(LinkState::up));
    QVERIFY(isConnected(LinkState::up));

    socketFor(env, kRelayB)->deliver([](FfiWsListener& l) { l.onDisconnected(); });
    env.settle();
    QCOMPARE(stateOf(model, kKeyB), std::optional(LinkState::down));
    QCOMPARE(offMain, 0);
  }

  // The main thread waits in stop while the socket thread reports its disconnection: the report
  // only posts, so stop returns, and the state follows on the main thread.
  void stopWhileTheSocketThreadReportsDoesNotDeadlock() {
    ModelTestEnvironment env;
    SessionModel model(env.env());
    env.core.client(kA)->answer("pushConfig", relay(kRelayA));
    env.core.client(kB)->answer("pushConfig", FfiPushConfig{false, {}, {}, {}});
    storeTwo(env, model);
    model.startLinks();
    env.settle();
    const auto socket = env.core.sockets.at(0);
    socket->onStop = [](FfiWsListener& listener) {
      std::thread([&] { listener.onDisconnected(); }).join();
    };
    socket->stop();  // on the main thread
    env.settle();
    QCOMPARE(stateOf(model, kKeyA), std::optional(LinkState::down));
  }

  // A restart stops the running socket on the pool while it reports; its late "down" does not
  // overwrite the new link's state, and the main thread never waits for it.
  void aStoppedSocketsLateEventsAreDropped() {
    ModelTestEnvironment env;
    SessionModel model(env.env());
    env.core.client(kA)->answer("pushConfig", relay(kRelayA));
    env.core.client(kB)->answer("pushConfig", FfiPushConfig{false, {}, {}, {}});
    storeTwo(env, model);
    model.startLinks();
    env.settle();
    const auto first = env.core.sockets.at(0);
    first->deliver([](FfiWsListener& l) { l.onConnected(); });
    env.settle();
    first->onStop = [](FfiWsListener& listener) {
      std::thread([&] {
        listener.onDisconnected();
        listener.onMessage(7, message(1, 7, "customer"));
      }).join();
    };
    model.startLinks();
    QVERIFY(env.pool->waitForDone(5000));
    env.settle();
    QCOMPARE(first->stops.load(), 1);
    QCOMPARE(env.core.sockets.size(), 2);  // A's new socket (B polls)
    QVERIFY(env.core.sockets.last()->running());
    QCOMPARE(stateOf(model, kKeyA), std::optional(LinkState::connecting));
    QVERIFY(env.notifier.posted.isEmpty());
  }

  // Both starts wait for the push configuration: one socket runs in the end.
  void twoStartsWithTheConfigurationHeldRunOneSocket() {
    ModelTestEnvironment env;
    SessionModel model(env.env());
    env.core.client(kA)->answer("pushConfig", relay(kRelayA));
    env.core.client(kA)->hold("pushConfig");
    storeTwo(env, model, false);
    model.startLinks();
    QVERIFY(env.waitFor([&] { return env.core.client(kA)->callCount("pushConfig") >= 1; }));
    model.startLinks();
    QVERIFY(env.waitFor([&] { return env.core.client(kA)->callCount("pushConfig") >= 2; }));
    env.core.client(kA)->release("pushConfig");
    env.settle();
    int running = 0;
    for (const auto& socket : env.core.sockets) running += socket->running() ? 1 : 0;
    QCOMPARE(running, 1);
    QCOMPARE(env.core.sockets.size(), 1);

    // A restart of a running link stops the first socket before the next one starts.
    env.core.client(kA)->hold("pushConfig");
    model.startLinks();
    QVERIFY(env.waitFor([&] { return env.core.client(kA)->callCount("pushConfig") >= 3; }));
    // The stop runs on the pool while the configuration is held.
    QVERIFY(env.waitFor([&] { return env.core.sockets[0]->stops.load() == 1; }));
    QVERIFY(!env.core.sockets[0]->running());
    env.core.client(kA)->release("pushConfig");
    env.settle();
    QCOMPARE(env.core.sockets.size(), 2);
    QVERIFY(env.core.sockets[1]->running());
  }

  void signOutWhileTheConfigurationIsHeldLeavesNoLink() {
    ModelTestEnvironment env;
    SessionModel model(env.env());
    env.core.client(kA)->answer("pushConfig", relay(kRelayA));
    env.core.client(kA)->hold("pushConfig");
    storeTwo(env, model, false);
    model.startLinks();
    QVERIFY(env.waitFor([&] { return env.core.client(kA)->callCount("pushConfig") >= 1; }));
    QCOMPARE(stateOf(model, kKeyA), std::optional(LinkState::connecting));
    model.logout(kKeyA);
    QCOMPARE(stateOf(model, kKeyA), std::optional<LinkState>());
    env.core.client(kA)->release("pushConfig");
    env.settle();
    QVERIFY(env.core.sockets.isEmpty());
    QVERIFY(model.linkStates().isEmpty());
  }

  // Accounts no longer stored lose socket and state at the next start of the links.
  void startLinksDropsAccountsNoLongerStored() {
    ModelTestEnvironment env;
    SessionModel model(env.env());
    env.core.client(kA)->answer("pushConfig", relay(kRelayA));
    env.core.client(kB)->answer("pushConfig", relay(kRelayB));
    storeTwo(env, model);
    model.startLinks();
    env.settle();
    SessionModelProbe::d(model).accountStore->remove(kKeyB);
    model.startLinks();
    env.settle();
    QCOMPARE(socketFor(env, kRelayB)->stops.load(), 1);
    QVERIFY(!model.linkStates().contains(kKeyB));
    QVERIFY(model.linkStates().contains(kKeyA));
  }

  void destroyingTheModelStopsEachSocketOnce() {
    ModelTestEnvironment env;
    {
      SessionModel model(env.env());
      env.core.client(kA)->answer("pushConfig", relay(kRelayA));
      env.core.client(kB)->answer("pushConfig", relay(kRelayB));
      storeTwo(env, model);
      model.startLinks();
      env.settle();
      QCOMPARE(env.core.sockets.size(), 2);
      for (const auto& socket : env.core.sockets) {
        socket->deliver([](FfiWsListener& l) { l.onConnected(); });
        // Reports its end while being stopped, after the model is gone.
        socket->onStop = [](FfiWsListener& l) { std::thread([&] { l.onDisconnected(); }).join(); };
      }
    }
    QVERIFY(env.pool->waitForDone(5000));
    QCoreApplication::processEvents();
    for (const auto& socket : env.core.sockets) {
      QCOMPARE(socket->stops.load(), 1);
      QVERIFY(!socket->running());
    }
  }

  // Live messages: the open conversation gets new ids only, without notification; a customer's
  // message elsewhere notifies with the link's label and host; other senders do not.
  // A link back up after being down fetches what came meanwhile: one notice per session whose
  // last message changed, none for one a live message notified since, none on a first connect.
  void aLinkBackUpCatchesUp() {
    ModelTestEnvironment env;
    SessionModel model(env.env());
    env.core.client(kA)->answer("pushConfig", relay(kRelayA));
    env.core.client(kB)->answer("pushConfig", relay(kRelayB));
    storeTwo(env, model);
    const auto listA = [&](const QString& one, const QString& two) {
      FfiSession first = session(1, one, QStringLiteral("Eins"));
      first.lastMessage = QStringLiteral("Noch da?");
      FfiSession second = session(2, two, QStringLiteral("Zwei"));
      second.lastMessage = QStringLiteral("Hallo");  // the live message's text
      env.core.client(kA)->answer("sessionList", FfiSessionList{{first, second}, 0});
    };
    env.core.client(kB)->answer("sessionList", FfiSessionList{{}, 0});
    listA("10:00", "10:00");
    model.startLinks();
    env.settle();
    model.reloadSessions(false);
    env.settle();
    const auto socketA = socketFor(env, kRelayA);
    socketA->deliver([](FfiWsListener& l) { l.onConnected(); });
    env.settle();
    QCOMPARE(env.core.client(kA)->callCount("sessionList"), 1);  // nothing to catch up

    socketA->deliver([](FfiWsListener& l) { l.onDisconnected(); });
    env.settle();
    env.clock.advance(std::chrono::seconds(1));  // the outage
    listA("10:05", "10:00");
    socketA->deliver([](FfiWsListener& l) { l.onConnected(); });
    env.settle();
    QCOMPARE(env.notifier.posted.size(), 1);
    QCOMPARE(env.notifier.posted[0].title, QStringLiteral("Alpha — Eins"));
    QCOMPARE(env.notifier.posted[0].body, QStringLiteral("Noch da?"));

    // Down again; session 2 changes, and its message also comes live right after the link is up:
    // notified once, live.
    socketA->deliver([](FfiWsListener& l) { l.onDisconnected(); });
    env.settle();
    env.clock.advance(std::chrono::seconds(1));  // the outage
    listA("10:05", "10:10");
    socketA->deliver([](FfiWsListener& l) {
      l.onConnected();
      FfiMessage live = message(70, 2, "customer");
      live.createdAt = QStringLiteral("10:10");
      l.onMessage(2, live);
    });
    env.settle();
    QCOMPARE(env.notifier.posted.size(), 2);
    QCOMPARE(env.notifier.posted[1].title, QStringLiteral("Alpha"));  // the live one
  }

  // Two customer messages of one second: a list shows the later one first (the live events
  // wait behind it), then both come live. Each is notified once.
  void messagesOfOneSecondAreNotifiedOnceEach() {
    ModelTestEnvironment env;
    SessionModel model(env.env());
    env.core.client(kA)->answer("pushConfig", relay(kRelayA));
    env.core.client(kB)->answer("pushConfig", relay(kRelayB));
    storeTwo(env, model);
    SessionModelProbe::withoutReloadSpacing(model);
    const auto listA = [&](const QString& time, const QString& text) {
      FfiSession two = session(2, time, QStringLiteral("Zwei"));
      two.lastMessage = text;
      env.core.client(kA)->answer("sessionList", FfiSessionList{{two}, 0});
    };
    env.core.client(kB)->answer("sessionList", FfiSessionList{{}, 0});
    listA(QStringLiteral("10:00"), QStringLiteral("Hallo"));
    model.startLinks();
    env.settle();
    model.reloadSessions(false);
    env.settle();
    listA(QStringLiteral("10:10"), QStringLiteral("Zweitens"));
    model.reloadSessions(false);
    env.settle();
    QCOMPARE(env.notifier.posted.size(), 1);
    socketFor(env, kRelayA)->deliver([](FfiWsListener& l) {
      for (const char* text : {"Erstens", "Zweitens"}) {
        FfiMessage live = message(text[0] == 'E' ? 80 : 81, 2, "customer", QString::fromUtf8(text));
        live.createdAt = QStringLiteral("10:10");
        l.onMessage(2, live);
      }
    });
    env.settle();
    QStringList bodies;
    for (const auto& posted : env.notifier.posted) bodies << posted.body;
    QCOMPARE(bodies, (QStringList{"Zweitens", "Erstens"}));
  }

  // A catch-up whose conversation poll fails stays pending: tried again after the poll interval
  // while the link is up, until a poll succeeds. A link down again meanwhile drops the retry;
  // its next connection catches up on its own.
  void aFailedCatchUpPollIsTriedAgain_data() {
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("downBetween");
    QTest::newRow("one failure") << 1 << false;
    QTest::newRow("three failures") << 3 << false;
    QTest::newRow("down again before the retry") << 1 << true;
  }
  void aFailedCatchUpPollIsTriedAgain() {
    QFETCH(int, failures);
    QFETCH(bool, downBetween);
    ModelTestEnvironment env;
    SessionModel model(env.env());
    env.core.client(kA)->answer("pushConfig", relay(kRelayA));
    env.core.client(kB)->answer("pushConfig", relay(kRelayB));
    storeTwo(env, model);
    env.core.client(kA)->answer("sessionList", FfiSessionList{{session(7, "10:00", "Eva")}, 0});
    auto polls = std::make_shared<std::atomic<int>>(0);
    env.core.client(kA)->on("pollMessages", [polls, failures] {
      if (++*polls <= failures) {
        throw FfiApiError(FfiApiError::Kind::RateLimited, QStringLiteral("Zu viele Anfragen"));
      }
      return std::any(QList<FfiMessage>{message(5, 7, "customer"), message(6, 7, "customer")});
    });
    model.startLinks();
    env.settle();
    const auto socketA = socketFor(env, kRelayA);
    socketA->deliver([](FfiWsListener& l) { l.onConnected(); });
    env.settle();
    openConversation(model, kKeyA, 7);

    socketA->deliver([](FfiWsListener& l) { l.onDisconnected(); });
    env.settle();
    socketA->deliver([](FfiWsListener& l) { l.onConnected(); });
    env.settle();
    QCOMPARE(*polls, 1);
    if (downBetween) {
      socketA->deliver([](FfiWsListener& l) { l.onDisconnected(); });
      env.settle();
      env.clock.advance(std::chrono::minutes(5));
      env.settle();
      QCOMPARE(*polls, 1);
      socketA->deliver([](FfiWsListener& l) { l.onConnected(); });
      env.settle();
    }
    for (int attempt = 1; attempt <= failures && !downBetween; ++attempt) {
      QVERIFY(messageIds(model).isEmpty());
      // Not before the open conversation's poll interval (5 s at least, times the backoff).
      env.clock.advance(std::chrono::milliseconds(4900));
      env.settle();
      QCOMPARE(*polls, attempt);
      env.clock.advance(std::chrono::seconds(60));
      env.settle();
      QCOMPARE(*polls, attempt + 1);
    }
    QCOMPARE(messageIds(model), (QList<int64_t>{5, 6}));
    // Done: no further poll.
    env.clock.advance(std::chrono::minutes(5));
    env.settle();
    QCOMPARE(*polls, failures + 1);
  }

  // A live account notifies the customers' messages its link brings, once each; a reply of a
  // colleague (or of the agent on another device) raises nothing, neither through the list its
  // live event asks for nor through a later list that may raise notices; also when a list asked
  // for by another event shows it before its live message comes.
  void liveAccountNotices_data() {
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("listFirst");
    QTest::addColumn<int>("notices");
    QTest::newRow("an agent's reply, a colleague's or the agent's own elsewhere")
        << "agent" << false << 0;
    QTest::newRow("a colleague's reply a list shows first") << "agent" << true << 0;
    QTest::newRow("a bot's message") << "bot" << false << 0;
    QTest::newRow("a customer's message") << "customer" << false << 1;
    QTest::newRow("a customer's message a list shows first") << "customer" << true << 1;
  }
  void liveAccountNotices() {
    QFETCH(QString, sender);
    QFETCH(bool, listFirst);
    QFETCH(int, notices);
    LiveRig rig;
    rig.answerA(QStringLiteral("10:05"), QStringLiteral("Antwort"));
    if (listFirst) {
      rig.socketA->deliver([](FfiWsListener& l) { l.onSessionAssigned(1, 7); });
      rig.env.settle();
      QCOMPARE(rig.lastMessageOfOne(), QStringLiteral("Antwort"));
    }
    rig.deliver(liveMessage(70, 1, sender, QStringLiteral("10:05"), QStringLiteral("Antwort")));
    // The list the live event asked for shows it.
    QCOMPARE(rig.lastMessageOfOne(), QStringLiteral("Antwort"));
    rig.reloadRaising();
    QCOMPARE(rig.env.notifier.posted.size(), notices);
    if (notices > 0) QCOMPARE(rig.env.notifier.posted[0].title, QStringLiteral("Alpha"));
  }

  // A message whose live event was lost with the link, although a list asked for by another
  // live event showed it: the catch-up after the outage notifies it, once.
  void aMessageOnlyAListForALiveEventShowedIsNotifiedAfterTheOutage() {
    LiveRig rig;
    rig.answerA(QStringLiteral("10:05"), QStringLiteral("Noch da?"));
    rig.socketA->deliver([](FfiWsListener& l) { l.onSessionQueued(1); });
    rig.env.settle();
    QCOMPARE(rig.lastMessageOfOne(), QStringLiteral("Noch da?"));
    QVERIFY(rig.env.notifier.posted.isEmpty());

    rig.socketA->deliver([](FfiWsListener& l) { l.onDisconnected(); });
    rig.env.settle();
    rig.env.clock.advance(std::chrono::seconds(1));
    rig.socketA->deliver([](FfiWsListener& l) { l.onConnected(); });
    rig.env.settle();
    QCOMPARE(rig.env.notifier.posted.size(), 1);
    QCOMPARE(rig.env.notifier.posted[0].title, QStringLiteral("Alpha — Eins"));
    QCOMPARE(rig.env.notifier.posted[0].body, QStringLiteral("Noch da?"));
    rig.reloadRaising();
    QCOMPARE(rig.env.notifier.posted.size(), 1);
  }

  // A message notified once is never notified again: its live event repeated after a list
  // showed the session closed or no longer listed it, or coming after a list notified it.
  void aMessageIsNotifiedOnce_data() {
    QTest::addColumn<bool>("liveFirst");
    QTest::addColumn<QString>("listed");  // what the list between shows of session 1
    QTest::newRow("repeated after the list showed it closed") << true << "closed";
    QTest::newRow("repeated after it left the list") << true << "gone";
    QTest::newRow("live after the list notified it and showed it closed") << false << "closed";
    QTest::newRow("live after the list notified it, then it left") << false << "left later";
  }
  void aMessageIsNotifiedOnce() {
    QFETCH(bool, liveFirst);
    QFETCH(QString, listed);
    LiveRig rig;
    const FfiMessage live =
        liveMessage(71, 1, QStringLiteral("customer"), QStringLiteral("10:05"), "Noch da?");
    if (liveFirst) rig.deliver(live);
    if (listed == u"gone") {
      rig.answerA({}, {}, {}, {2});
    } else {
      rig.answerA(QStringLiteral("10:05"), QStringLiteral("Noch da?"),
                  listed == u"closed" ? QStringLiteral("closed") : QStringLiteral("active"));
    }
    rig.reloadRaising();
    if (listed == u"left later") {
      rig.answerA({}, {}, {}, {2});
      rig.reloadRaising();
    }
    rig.deliver(live);
    rig.deliver(live);
    QCOMPARE(rig.env.notifier.posted.size(), 1);
  }

  // The notices table keeps the sessions the lists show; those that left go to a few kept per
  // account, and a signed-out account leaves nothing.
  void theNoticesTableKeepsWhatTheListsShow() {
    LiveRig rig;
    NoticeTable& notices = SessionModelProbe::d(rig.model).notices;
    const auto customer = [](int64_t id, int64_t sessionId) {
      return liveMessage(id, sessionId, QStringLiteral("customer"), QStringLiteral("10:05"),
                         QStringLiteral("Hallo %1").arg(sessionId));
    };
    rig.answerA(QStringLiteral("10:00"), QStringLiteral("Hallo"), "active", {2, 3});
    rig.reloadRaising();
    rig.deliver(customer(80, 1));
    rig.deliver(customer(81, 2));
    socketFor(rig.env, kRelayB)->deliver([&](FfiWsListener& l) {
      l.onMessage(9, customer(82, 9));
    });
    rig.env.settle();
    QCOMPARE(rig.env.notifier.posted.size(), 3);
    QCOMPARE(notices.listedCount(), 2);
    QCOMPARE(notices.size(), 3);

    rig.answerA(QStringLiteral("10:05"), QStringLiteral("Hallo 1"), "active", {3});
    rig.reloadRaising();
    QCOMPARE(notices.listedCount(), 1);
    QVERIFY(notices.contains(SessionKey(kKeyA, 2)));
    rig.deliver(customer(81, 2));  // repeated
    QCOMPARE(rig.env.notifier.posted.size(), 3);

    SessionModelProbe::clearLocal(rig.model, kKeyB);
    QVERIFY(!notices.contains(SessionKey(kKeyB, 9)));
    QCOMPARE(notices.size(), 2);
  }

  void liveMessages() {
    ModelTestEnvironment env;
    SessionModel model(env.env());
    env.core.client(kA)->answer("pushConfig", relay(kRelayA));
    env.core.client(kB)->answer("pushConfig", relay(kRelayB));
    storeTwo(env, model);
    model.startLinks();
    env.settle();
    const auto socketB = socketFor(env, kRelayB);
    openConversation(model, kKeyB, 7);

    socketB->deliver([](FfiWsListener& l) {
      l.onMessage(7, message(60, 7, "customer"));
      l.onMessage(7, message(60, 7, "customer"));  // the same message again
      l.onMessage(7, message(61, 7, "agent"));
    });
    env.settle();
    QCOMPARE(messageIds(model), (QList<int64_t>{60, 61}));
    QVERIFY(env.notifier.posted.isEmpty());

    // The same session id on the other account is another conversation.
    socketFor(env, kRelayA)->deliver([](FfiWsListener& l) {
      l.onMessage(7, message(5, 7, "customer", std::nullopt));
      l.onMessage(8, message(6, 8, "agent"));
      l.onMessage(8, message(7, 8, "Customer"));
    });
    socketB->deliver([](FfiWsListener& l) { l.onMessage(9, message(62, 9, "customer")); });
    env.settle();
    QCOMPARE(messageIds(model), (QList<int64_t>{60, 61}));
    QCOMPARE(env.notifier.posted.size(), 2);
    QCOMPARE(env.notifier.posted[0].identifier, QStringLiteral("vrn-msg-a.example-7"));
    QCOMPARE(env.notifier.posted[0].title, QStringLiteral("Alpha"));
    QCOMPARE(env.notifier.posted[0].body, QStringLiteral("Neue Nachricht"));
    QCOMPARE(env.notifier.posted[1].identifier, QStringLiteral("vrn-msg-b.example:8443-9"));
    QCOMPARE(env.notifier.posted[1].title, QStringLiteral("Beta"));
    QCOMPARE(env.notifier.posted[1].body, QStringLiteral("Hallo"));
  }
};

QTEST_GUILESS_MAIN(LinksTest)
#include "tst_links.moc"

// Live links and polling against the real core and two fake support servers: one with a live
// relay, one that is polled.
#include <QTest>
#include <memory>

#include "bindings/functions.h"
#include "fakes/core_test_hooks.h"
#include "fakes/model_test_environment.h"
#include "model/core_services.h"
#include "model/keys.h"
#include "model/session_model.h"
#include "model_probe.h"
#include "platform/keychain.h"
#include "testing/fake_server.h"

using namespace varnel::app::model;
using varnel::app::platform::tokenItemName;
using varnel::testing::FakeServer;
using varnel::testing::ModelTestEnvironment;
using namespace std::chrono_literals;

class LinksEndToEndTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<FakeServer> live_;
  std::unique_ptr<FakeServer> polled_;
  BoundCoreServices core_;
  QString liveKey_;
  QString polledKey_;

  static QString base(const FakeServer& server) {
    return varnel::app::bindings::normalizeBaseUrl(QString::fromStdString(server.base_url()));
  }

  // Both servers stored with anna's tokens; the real core behind the model.
  ModelEnvironment prepare(ModelTestEnvironment& env) {
    liveKey_ = base(*live_) + QStringLiteral("#1");
    polledKey_ = base(*polled_) + QStringLiteral("#1");
    env.settings.setValue(
        "support.accounts",
        varnel::testing::storeText({varnel::testing::storedAccount(base(*live_), 1, "Live"),
                                    varnel::testing::storedAccount(base(*polled_), 1, "Abruf")},
                                   liveKey_));
    env.keychain.set(QString::fromStdString(live_->issue_token("anna")), tokenItemName(liveKey_));
    env.keychain.set(QString::fromStdString(polled_->issue_token("anna")),
                     tokenItemName(polledKey_));
    ModelEnvironment modelEnv = env.env();
    modelEnv.core = &core_;
    return modelEnv;
  }

  // Starts the model's links: the polled account polling, the live one subscribed.
  bool startLinks(ModelTestEnvironment& env, SessionModel& model) {
    SessionModelProbe::persistAccounts(model);
    model.startLinks();
    return env.waitFor([&] { return model.linkStates().value(polledKey_) == LinkState::polling; },
                       20000) &&
           env.waitFor([&] { return model.linkStates().value(liveKey_) == LinkState::up; },
                       20000) &&
           live_->wait_for_subscribers(1);
  }

 private Q_SLOTS:
  void initTestCase() {
    // Reconnects within a second; a stalled opening given up after three.
    varnel::testing::setSocketTiming(1000ms, 1000ms, 3000ms);
    live_ = std::make_unique<FakeServer>();
    polled_ = std::make_unique<FakeServer>(varnel::testing::FakeServerOptions{.relay = false});
  }
  void cleanupTestCase() {
    live_.reset();
    polled_.reset();
  }

  void liveMessagesAndPolledNotificationsArrive() {
    ModelTestEnvironment env;
    SessionModel model(prepare(env));
    QVERIFY(startLinks(env, model));

    // The live account's conversation is open: a customer message reaches it over the socket.
    varnel::app::bindings::FfiSession session{};
    session.id = 104;
    model.open(liveKey_, session);
    QVERIFY(env.waitFor([&] { return !model.messages().isEmpty(); }, 20000));
    const auto sent = live_->push_customer_message(104, "Live-Frage");
    const int64_t liveId = sent.at("id").get<int64_t>();
    QVERIFY(env.waitFor(
        [&] { return !model.messages().isEmpty() && model.messages().last().id == liveId; },
        20000));
    QVERIFY(env.notifier.posted.isEmpty());

    // The polled account: the first list poll records, a changed session then notifies.
    env.clock.advance(2500ms);
    QVERIFY(
        env.waitFor([&] { return !SessionModelProbe::d(model).published.rows.isEmpty(); }, 20000));
    env.settle();
    // The server's times have whole seconds: a message within the recorded second changes none.
    QTest::qWait(1100);
    polled_->push_customer_message(104, "Abruf-Frage");
    env.clock.advance(20000ms);
    QVERIFY(env.waitFor([&] { return !env.notifier.posted.isEmpty(); }, 20000));
    const auto& notice = env.notifier.posted.first();
    QCOMPARE(notice.body, QStringLiteral("Abruf-Frage"));
    QVERIFY2(notice.title.startsWith(QStringLiteral("Abruf — ")), qPrintable(notice.title));
    QCOMPARE(notice.identifier,
             QStringLiteral("vrn-msg-") + serverHost(base(*polled_)) + QStringLiteral("-104"));

    // A closed relay connection reads as down; the core reconnects and it is up again.
    live_->relay_close();
    QVERIFY(
        env.waitFor([&] { return model.linkStates().value(liveKey_) == LinkState::down; }, 20000));
    QVERIFY(
        env.waitFor([&] { return model.linkStates().value(liveKey_) == LinkState::up; }, 20000));

    model.shutdown();
    QVERIFY(env.pool->waitForDone(20000));
  }

  // A burst of session events on the live relay reloads the live account's list and statistics
  // alone, once at its start and once after it; the polled server is not asked (polling pauses
  // while the application is in the background).
  void aBurstOnOneRelayReloadsOnlyItsAccount() {
    ModelTestEnvironment env;
    env.appActive = false;
    SessionModel model(prepare(env));
    QVERIFY(startLinks(env, model));
    const auto& d = SessionModelProbe::d(model);
    QVERIFY(env.waitFor([&] { return model.assignInScope(); }, 20000));
    const auto lists = [](const FakeServer& server) {
      return server.requests_for("session_list").size();
    };
    const std::size_t liveBefore = lists(*live_);
    const std::size_t polledBefore = lists(*polled_);

    live_->control_post("/__control/event", {{"topic", "support:assigned"},
                                             {"data", {{"session_id", 103}, {"agent_id", 1}}},
                                             {"count", 50},
                                             {"interval_ms", 2}});
    // The burst's first list and statistics calls, then one each after the spacing.
    QVERIFY(env.waitFor([&] { return lists(*live_) >= liveBefore + 2; }, 20000));
    env.clock.advance(1s);
    QVERIFY(env.waitFor(
        [&] { return lists(*live_) >= liveBefore + 4 && d.listGate.idle() && d.statsGate.idle(); },
        20000));
    env.settle();
    QCOMPARE(lists(*live_), liveBefore + 4);
    QCOMPARE(lists(*polled_), polledBefore);
    model.shutdown();
    QVERIFY(env.pool->waitForDone(20000));
  }

  // The relay is down while the customer writes into the open conversation; the first poll of
  // the catch-up fails. The catch-up stays pending and is tried again while the link is up:
  // every message of the outage arrives once, in order, before the one that came live after.
  void anOutageIsCaughtUpWhenTheFirstPollFails_data() {
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<int>("attempts");  // requests of the failing poll (the core's retries)
    QTest::newRow("429 with Retry-After")
        << QByteArray(R"({"kind": "status", "status": 429, "retry_after": "2"})") << 1;
    QTest::newRow("503 past the retries")
        << QByteArray(R"({"kind": "status", "status": 503, "times": 4})") << 4;
    QTest::newRow("answer cut off") << QByteArray(R"({"kind": "truncated"})") << 1;
  }
  void anOutageIsCaughtUpWhenTheFirstPollFails() {
    QFETCH(QByteArray, fault);
    QFETCH(int, attempts);
    ModelTestEnvironment env;
    SessionModel model(prepare(env));
    SessionModelProbe::persistAccounts(model);
    model.startLinks();
    const auto up = [&] { return model.linkStates().value(liveKey_) == LinkState::up; };
    QVERIFY(env.waitFor(up, 20000));
    QVERIFY(live_->wait_for_subscribers(1));
    varnel::app::bindings::FfiSession session{};
    session.id = 104;
    model.open(liveKey_, session);
    QVERIFY(env.waitFor([&] { return !model.messages().isEmpty(); }, 20000));

    const std::size_t pollsBefore = live_->requests_for("poll_messages").size();
    live_->script_fault("poll_messages", nlohmann::json::parse(fault.toStdString()));
    live_->relay_fault({{"kind", "refuse"}, {"status", 503}, {"times", -1}});
    live_->relay_close(1000, true);
    QVERIFY(
        env.waitFor([&] { return model.linkStates().value(liveKey_) == LinkState::down; }, 20000));
    // The rows share the server: each row's texts are its own.
    const QString row = QString::fromUtf8(QTest::currentDataTag());
    QStringList expected;
    for (int i = 1; i <= 3; ++i) {
      expected << QStringLiteral("Während der Pause %1 (%2)").arg(i).arg(row);
      live_->push_customer_message(104, expected.last().toStdString());
    }
    live_->control_delete("/__control/relay/faults");
    QVERIFY(env.waitFor(up, 20000));
    // The catch-up's poll failed; a message written now comes live.
    QVERIFY(env.waitFor(
        [&] { return live_->requests_for("poll_messages").size() >= pollsBefore + attempts; },
        20000));
    env.settle();
    QVERIFY(live_->wait_for_subscribers(1));
    expected << QStringLiteral("Nach der Pause (%1)").arg(row);
    live_->push_customer_message(104, expected.last().toStdString());
    const auto bodies = [&] {
      QStringList out;
      for (const auto& message : model.messages()) {
        if (expected.contains(message.body.value_or(QString()))) out << *message.body;
      }
      return out;
    };
    QVERIFY(env.waitFor([&] { return bodies().contains(expected.last()); }, 20000));
    QCOMPARE(bodies(), QStringList{expected.last()});

    env.clock.advance(60s);
    QVERIFY(env.waitFor([&] { return bodies().size() == expected.size(); }, 20000));
    QCOMPARE(bodies(), expected);
    model.shutdown();
    QVERIFY(env.pool->waitForDone(20000));
    live_->clear_faults();
  }
};

QTEST_GUILESS_MAIN(LinksEndToEndTest)
#include "tst_links_end_to_end.moc"

// The polling loop on fake time: ticks, due accounts, conversation polls with their backoff, and
// the notifications of list polls.
#include <QTest>

#include "model/poll_rules.h"
#include "session_rig.h"

using namespace varnel::app::model;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiMessage;
using varnel::app::bindings::FfiPushConfig;
using varnel::app::bindings::FfiSession;
using varnel::app::bindings::FfiSessionList;
using namespace varnel::testing;
using namespace std::chrono_literals;

namespace {

const SessionRig::Account kA{QStringLiteral("https://a.example"), 1, QStringLiteral("Alpha")};
const SessionRig::Account kB{QStringLiteral("https://b.example:8443"), 2, QString()};

FfiPushConfig noRelay() {
  return FfiPushConfig{false, {}, {}, {}};
}

FfiMessage customer(int64_t id, int64_t sessionId) {
  FfiMessage m = message(id, sessionId, QStringLiteral("Frage"));
  m.senderType = QStringLiteral("customer");
  return m;
}

QList<int64_t> messageIds(const SessionModel& model) {
  QList<int64_t> ids;
  for (const auto& m : model.messages()) ids.append(m.id);
  return ids;
}

FfiSession listed(int64_t id, std::optional<QString> time, const QString& name,
                  std::optional<QString> last = QStringLiteral("Wie geht's?")) {
  FfiSession s = session(id, std::move(time), name);
  s.lastMessage = std::move(last);
  return s;
}

// Both accounts signed in and polled, A's session 7 open with messages 48 and 49 fetched.
struct PolledRig : SessionRig {
  PolledRig() : SessionRig({kA, kB}) {
    client(kA)->answer("pushConfig", noRelay());
    client(kB)->answer("pushConfig", noRelay());
    signInAll();
  }
  void startPolled() {
    // These tests look at what polls fetch and notify; the spacing of reloads is tested alone.
    SessionModelProbe::withoutReloadSpacing(*model);
    model->startLinks();
    env.settle();
  }
  void openSeven() {
    client(kA)->answer("getSession",
                       varnel::app::bindings::FfiGetSession{
                           session(7, {}, "Kunde"), {customer(48, 7), customer(49, 7)}, false});
    model->open(kA.key(), session(7, {}, "Kunde"));
    env.settle();
  }
  QStringList pollCalls() {
    QStringList polls;
    for (const QString& call : client(kA)->calls()) {
      if (call.startsWith("pollMessages")) polls.append(call);
    }
    return polls;
  }
  // Advances fake time in ticks, settling the calls each tick starts.
  void run(std::chrono::milliseconds span) {
    for (auto left = span; left > 0ms; left -= kPollTick) {
      env.clock.advance(std::min<std::chrono::milliseconds>(left, kPollTick));
      env.settle();
    }
  }
};

}  // namespace

class PollingTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // First tick at 2.5 s; with the chat open the account is due every 5 s.
  void firstTickAfterTwoAndAHalfSecondsThenEveryFive() {
    PolledRig rig;
    rig.openSeven();
    rig.startPolled();
    QCOMPARE(rig.model->linkStates().value(kA.key()), LinkState::polling);
    rig.env.clock.advance(2499ms);
    rig.env.settle();
    QVERIFY(rig.pollCalls().isEmpty());
    rig.env.clock.advance(1ms);
    rig.env.settle();
    QCOMPARE(rig.pollCalls(), QStringList{"pollMessages(7, 49)"});
    rig.run(2500ms);  // 5.0 s: only 2.5 s since the last poll
    QCOMPARE(rig.pollCalls().size(), 1);
    rig.run(2500ms);  // 7.5 s
    QCOMPARE(rig.pollCalls().size(), 2);
  }

  // The scope decides which due accounts reload the list: outside it only the time moves.
  void accountsOutsideTheScopeOnlyMoveTheirTime() {
    PolledRig rig;
    rig.startPolled();
    rig.model->setDisplay(kA.key());
    rig.env.settle();
    const int listsA = rig.client(kA)->callCount("sessionList");
    const int listsB = rig.client(kB)->callCount("sessionList");
    const Millis start = rig.env.clock.now();
    rig.run(2500ms);
    QCOMPARE(rig.d().lastPoll.value(kA.key()), start + 2500ms);
    QCOMPARE(rig.d().lastPoll.value(kB.key()), start + 2500ms);
    QCOMPARE(rig.client(kA)->callCount("sessionList"), listsA + 1);
    QCOMPARE(rig.client(kB)->callCount("sessionList"), listsB);
    rig.run(20000ms);  // A due again after 20 s, B not before 60 s
    QCOMPARE(rig.d().lastPoll.value(kA.key()), start + 22500ms);
    QCOMPARE(rig.d().lastPoll.value(kB.key()), start + 2500ms);
    rig.run(40000ms);
    QCOMPARE(rig.d().lastPoll.value(kB.key()), start + 62500ms);
    QCOMPARE(rig.client(kB)->callCount("sessionList"), listsB);
  }

  // In the background nothing is fetched, yet the loop ends once no account polls.
  void inactiveAppFetchesNothingButTheLoopStillEnds() {
    PolledRig rig;
    rig.openSeven();
    rig.startPolled();
    rig.env.appActive = false;
    rig.run(30000ms);
    QVERIFY(rig.pollCalls().isEmpty());
    QVERIFY(rig.d().lastPoll.isEmpty());
    QVERIFY(rig.d().pollLoop.has_value());
    rig.model->logout(kA.key());
    rig.model->logout(kB.key());
    rig.env.settle();
    rig.run(2500ms);
    QVERIFY(!rig.d().pollLoop.has_value());
    QCOMPARE(rig.env.clock.pending(), 0);
    // A later polled link starts a new loop.
    rig.d().accountStore->upsert(kA.baseUrl, kA.userId, kA.label);
    rig.signIn(kA);
    rig.model->startLinks();
    rig.env.settle();
    QVERIFY(rig.d().pollLoop.has_value());
  }

  // Live or down accounts are not polled; with none polled the loop ends.
  void aLoopWithOnlyLiveAccountsEnds() {
    PolledRig rig;
    rig.startPolled();
    rig.d().linkStates[kA.key()] = LinkState::down;
    rig.d().linkStates[kB.key()] = LinkState::up;
    rig.run(2500ms);
    QVERIFY(!rig.d().pollLoop.has_value());
    QVERIFY(rig.d().lastPoll.isEmpty());
  }

  // The agent's own reply 51 (not fetched) must not hide the customer's 50: the poll asks after
  // the highest fetched id, 50 takes its place before 51, and 51 is not appended twice.
  void theLostMessageCase() {
    PolledRig rig;
    rig.openSeven();
    FfiMessage reply = message(51, 7, QStringLiteral("Antwort"));
    rig.client(kA)->answer("sendAgentMessage", reply);
    rig.model->send(QStringLiteral("Antwort"), false);
    rig.env.settle();
    QCOMPARE(messageIds(*rig.model), (QList<int64_t>{48, 49, 51}));

    rig.client(kA)->answer("pollMessages", QList<FfiMessage>{customer(50, 7), reply});
    SessionModelProbe::pollOpenConversation(*rig.model, kA.key());
    rig.env.settle();
    QCOMPARE(rig.pollCalls(), QStringList{"pollMessages(7, 49)"});
    QCOMPARE(messageIds(*rig.model), (QList<int64_t>{48, 49, 50, 51}));

    rig.client(kA)->answer("pollMessages", QList<FfiMessage>{});
    SessionModelProbe::pollOpenConversation(*rig.model, kA.key());
    rig.env.settle();
    QCOMPARE(rig.pollCalls().last(), QStringLiteral("pollMessages(7, 51)"));
  }

  void aPollResultAfterSwitchingConversationsIsDropped() {
    PolledRig rig;
    rig.openSeven();
    rig.client(kA)->answer("pollMessages", QList<FfiMessage>{customer(50, 7)});
    rig.client(kA)->hold("pollMessages");
    SessionModelProbe::pollOpenConversation(*rig.model, kA.key());
    QVERIFY(rig.env.waitFor([&] { return rig.client(kA)->callCount("pollMessages") == 1; }));
    rig.client(kA)->answer("getSession", varnel::app::bindings::FfiGetSession{
                                             session(8, {}, "Andere"), {customer(3, 8)}, false});
    rig.model->open(kA.key(), session(8, {}, "Andere"));
    rig.client(kA)->release("pollMessages");
    rig.env.settle();
    QCOMPARE(messageIds(*rig.model), QList<int64_t>{3});
    QCOMPARE(rig.model->selected()->id, int64_t(8));
  }

  void failedPollsBackOffTwoFourEightTwelveTwelveThenOne() {
    PolledRig rig;
    rig.openSeven();
    rig.client(kA)->fail("pollMessages", FfiApiError(FfiApiError::Kind::Network, "weg"));
    QList<double> factors;
    for (int i = 0; i < 5; ++i) {
      SessionModelProbe::pollOpenConversation(*rig.model, kA.key());
      rig.env.settle();
      factors.append(rig.d().pollBackoff.value(kA.key()));
    }
    QCOMPARE(factors, (QList<double>{2, 4, 8, 12, 12}));
    QCOMPARE(messageIds(*rig.model), (QList<int64_t>{48, 49}));
    QVERIFY(!rig.model->errorMessage());
    rig.client(kA)->answer("pollMessages", QList<FfiMessage>{});
    SessionModelProbe::pollOpenConversation(*rig.model, kA.key());
    rig.env.settle();
    QCOMPARE(rig.d().pollBackoff.value(kA.key()), 1.0);
  }

  // A live message that arrives while the reply of opening the conversation is on its way stays:
  // the reply was written before it.
  void aLiveMessageDuringOpeningStays() {
    PolledRig rig;
    rig.client(kA)->hold("getSession");
    rig.client(kA)->answer("getSession",
                           varnel::app::bindings::FfiGetSession{
                               session(7, {}, "Kunde"), {customer(48, 7), customer(49, 7)}, false});
    rig.model->open(kA.key(), session(7, {}, "Kunde"));
    QCoreApplication::processEvents();
    rig.d().appendNewMessages({customer(50, 7)});
    rig.client(kA)->release("getSession");
    rig.env.settle();
    QCOMPARE(messageIds(*rig.model), (QList<int64_t>{48, 49, 50}));
  }

  // A message that comes after the list the agent was shown, before the first list poll, notifies.
  void theFirstPollComparesWithTheShownList() {
    PolledRig rig;
    rig.startPolled();
    rig.client(kA)->answer("sessionList", FfiSessionList{{listed(1, "10:00", "Eins")}, 0});
    rig.client(kB)->answer("sessionList", FfiSessionList{{}, 0});
    rig.model->reloadSessions(false);
    rig.env.settle();
    rig.client(kA)->answer("sessionList", FfiSessionList{{listed(1, "10:01", "Eins")}, 0});
    SessionModelProbe::pollList(*rig.model);
    rig.env.settle();
    QCOMPARE(rig.env.notifier.posted.size(), 1);
  }

  // A message notified as it came live is not notified again when a list shows it; one the
  // live link missed is.
  void theListDoesNotRepeatALiveNotice() {
    PolledRig rig;
    rig.startPolled();
    rig.d().linkStates[kB.key()] = LinkState::up;
    const auto answer = [&](const QString& time) {
      rig.client(kA)->answer("sessionList", FfiSessionList{{listed(1, time, "Eins")}, 0});
      rig.client(kB)->answer("sessionList",
                             FfiSessionList{{listed(3, time, "Drei"), listed(4, time, "Vier")}, 0});
    };
    answer(QStringLiteral("10:00"));
    SessionModelProbe::pollList(*rig.model);
    rig.env.settle();
    // B's session 3 was notified live with the message the list will show.
    QVERIFY(rig.d().notices.live({SessionKey(kB.key(), 3),
                                  {QStringLiteral("10:05"), QStringLiteral("Wie geht's?")},
                                  true,
                                  false,
                                  true}));
    answer(QStringLiteral("10:05"));
    SessionModelProbe::pollList(*rig.model);
    rig.env.settle();
    QStringList identifiers;
    for (const auto& posted : rig.env.notifier.posted) identifiers.append(posted.identifier);
    QCOMPARE(identifiers, (QStringList{QStringLiteral("vrn-msg-a.example-1"),
                                       QStringLiteral("vrn-msg-b.example:8443-4")}));
  }

  // List polls notify changed last-message times of known sessions only.
  void listPollNotifications() {
    PolledRig rig;
    rig.startPolled();
    rig.openSeven();
    const auto answer = [&](const QList<FfiSession>& a, const QList<FfiSession>& b) {
      rig.client(kA)->answer("sessionList", FfiSessionList{a, 0});
      rig.client(kB)->answer("sessionList", FfiSessionList{b, 0});
    };
    answer({listed(1, "10:00", "Eins"), listed(2, "10:00", "Zwei"), listed(7, "10:00", "Kunde")},
           {listed(3, "10:00", "Drei")});
    SessionModelProbe::pollList(*rig.model);
    rig.env.settle();
    QVERIFY(rig.env.notifier.posted.isEmpty());  // the first poll only records

    answer({listed(1, "10:00", "Eins"), listed(2, std::nullopt, "Zwei"),
            listed(7, "10:09", "Kunde"), listed(9, "10:09", "Neu")},
           {listed(3, "10:05", "Drei", std::nullopt)});
    SessionModelProbe::pollList(*rig.model);
    rig.env.settle();
    QCOMPARE(rig.env.notifier.posted.size(), 1);
    const auto& posted = rig.env.notifier.posted.first();
    QCOMPARE(posted.title, QStringLiteral("Drei"));  // B has no label
    QCOMPARE(posted.body, QStringLiteral("Neue Nachricht"));
    QCOMPARE(posted.identifier, QStringLiteral("vrn-msg-b.example:8443-3"));

    answer({listed(1, "10:30", "Eins")}, {});
    SessionModelProbe::pollList(*rig.model);
    rig.env.settle();
    QCOMPARE(rig.env.notifier.posted.size(), 2);
    QCOMPARE(rig.env.notifier.posted[1].title, QStringLiteral("Alpha — Eins"));
    QCOMPARE(rig.env.notifier.posted[1].body, QStringLiteral("Wie geht's?"));
    QCOMPARE(rig.env.notifier.posted[1].identifier, QStringLiteral("vrn-msg-a.example-1"));
  }
};

QTEST_GUILESS_MAIN(PollingTest)
#include "tst_polling.moc"

// The open conversation's whole record: a list row opens with part of it and the fetch brings
// the customer's details; a failed or dropped fetch is asked again with the account's next poll
// or live event, one fetch at a time; a row opened again never takes away what is known.
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include "session_rig.h"

using namespace varnel::app::model;
using namespace varnel::testing;
using namespace std::chrono_literals;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiGetSession;
using varnel::app::bindings::FfiPushConfig;
using varnel::app::bindings::FfiSession;
using varnel::app::bindings::FfiSessionList;
using varnel::app::bindings::FfiWsListener;

namespace {

const SessionRig::Account live{QStringLiteral("https://live.example"), 1, "Live"};
const SessionRig::Account polled{QStringLiteral("https://abfrage.example"), 1, "Abfrage"};
const QString kRelay = QStringLiteral("wss://live.example/relay");
const QString kEmail = QStringLiteral("paul.pohl@kunde.test");

// Session `id` as the server keeps it, with the customer's details.
FfiSession whole(int64_t id, const QString& status = QStringLiteral("active")) {
  FfiSession s =
      session(id, QStringLiteral("2026-12-16T10:00:00+01:00"), QStringLiteral("Paul Pohl"), status);
  s.customerName = QStringLiteral("Paul Pohl");
  s.customerEmail = kEmail;
  s.customerPhone = QStringLiteral("+49 30 1234567");
  s.assignedAgentId = 1;
  return s;
}

FfiGetSession fetched(const FfiSession& record) {
  return FfiGetSession{record, {message(1, record.id, QStringLiteral("Hallo"))}, false};
}

FfiApiError unavailable() {
  return FfiApiError(FfiApiError::Kind::Server, QStringLiteral("Dienst nicht verfügbar"));
}

// What may come after a failed fetch of the open conversation.
enum class Trigger {
  conversationPoll,      // the polling loop, 5 s on
  notDueYet,             // the polling loop, 4 s on
  liveMessageHere,       // a live message of the open conversation
  liveMessageElsewhere,  // a live message of another session of the live account
  liveSessionEvent,      // a live session event of the live account
  linkBackUp,            // the live link down and up again
  contextAsked,          // the agent opens the customer context
};

// Both accounts signed in, the live one's link up, the other polled; each lists 104 and 105.
struct RecordRig : SessionRig {
  RecordRig() : SessionRig({live, polled}) {
    signInAll();
    client(live)->answer("pushConfig", FfiPushConfig{true, kRelay, {}, {}});
    client(polled)->answer("pushConfig", FfiPushConfig{false, {}, {}, {}});
    for (const auto& account : {live, polled}) {
      client(account)->answer("sessionList", FfiSessionList{{whole(104), whole(105, "queue")}, 0});
    }
    model->startLinks();
    env.settle();
    for (const auto& made : env.core.sockets) {
      if (made->relayUrl == kRelay) socket = made;
    }
    event([](FfiWsListener& l) { l.onConnected(); });
    model->reloadSessions(false);
    env.settle();
    // The polling loop's first tick: the polled account was polled just now.
    env.clock.advance(kPollTick);
    env.settle();
  }

  // Opens the listed row as the list view does; false when it is not listed.
  bool openRow(const Account& account, int64_t id) {
    for (const SessionRow& row : model->sessions()) {
      if (row.accountKey != account.key() || row.session.id != id) continue;
      model->open(row.accountKey, row.session);
      return true;
    }
    return false;
  }
  void event(const std::function<void(FfiWsListener&)>& happening) {
    if (socket) socket->deliver(happening);
    env.settle();
  }
  void trigger(Trigger what) {
    switch (what) {
      case Trigger::conversationPoll:
        env.clock.advance(5s);
        break;
      case Trigger::notDueYet:
        env.clock.advance(4s);
        break;
      case Trigger::liveMessageHere:
        event([](FfiWsListener& l) { l.onMessage(104, message(2, 104, QStringLiteral("Da?"))); });
        break;
      case Trigger::liveMessageElsewhere:
        event([](FfiWsListener& l) { l.onMessage(105, message(3, 105, QStringLiteral("Hi"))); });
        break;
      case Trigger::liveSessionEvent:
        event([](FfiWsListener& l) { l.onSessionQueued(105); });
        break;
      case Trigger::linkBackUp:
        event([](FfiWsListener& l) { l.onDisconnected(); });
        event([](FfiWsListener& l) { l.onConnected(); });
        break;
      case Trigger::contextAsked:
        model->loadContext(104);
        break;
    }
    env.settle();
  }
  std::optional<QString> email() const {
    return model->selected() ? model->selected()->customerEmail : std::nullopt;
  }
  int fetches(const Account& account) { return client(account)->callCount("getSession"); }

  std::shared_ptr<FakeWebSocket> socket;
};

}  // namespace

Q_DECLARE_METATYPE(Trigger)

class ConversationRecordTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The open's own fetch fails; its failure shows as before. The next conversation poll or live
  // event of the conversation's account (or the agent asking for the context) fetches it again,
  // with its messages; a poll or an event of another account does not.
  void aFailedFetchIsAskedAgain_data() {
    QTest::addColumn<bool>("onLive");
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<bool>("asks");
    QTest::newRow("polled: its conversation poll") << false << Trigger::conversationPoll << true;
    QTest::newRow("polled: before its poll is due") << false << Trigger::notDueYet << false;
    QTest::newRow("polled: another account's live event")
        << false << Trigger::liveMessageHere << false;
    QTest::newRow("polled: the context asked for") << false << Trigger::contextAsked << true;
    QTest::newRow("live: a message of the open chat") << true << Trigger::liveMessageHere << true;
    QTest::newRow("live: a message of another chat")
        << true << Trigger::liveMessageElsewhere << true;
    QTest::newRow("live: a session event") << true << Trigger::liveSessionEvent << true;
    QTest::newRow("live: the link back up") << true << Trigger::linkBackUp << true;
    QTest::newRow("live: the context asked for") << true << Trigger::contextAsked << true;
  }
  void aFailedFetchIsAskedAgain() {
    QFETCH(bool, onLive);
    QFETCH(Trigger, trigger);
    QFETCH(bool, asks);
    RecordRig rig;
    const SessionRig::Account& account = onLive ? live : polled;
    rig.client(account)->fail("getSession", unavailable());
    QVERIFY(rig.openRow(account, 104));
    rig.env.settle();
    QCOMPARE(rig.model->selected()->displayName, QStringLiteral("Paul Pohl"));
    QCOMPARE(rig.email(), std::nullopt);
    QCOMPARE(rig.model->errorMessage(), std::optional<QString>("Dienst nicht verfügbar"));
    QCOMPARE(rig.fetches(account), 1);

    rig.client(account)->answer("getSession", fetched(whole(104)));
    rig.trigger(trigger);
    QCOMPARE(rig.fetches(account), asks ? 2 : 1);
    QCOMPARE(rig.email(), asks ? std::optional(kEmail) : std::nullopt);
    QCOMPARE(rig.model->selected()->customerPhone.has_value(), asks);
    if (asks) QCOMPARE(rig.model->messages().constFirst().id, 1);
    // A poll that fetched the whole conversation asks for nothing more.
    if (trigger == Trigger::conversationPoll)
      QCOMPARE(rig.client(account)->callCount("pollMessages"), 0);

    if (!asks) return;
    // Once taken, the record is not asked for again.
    rig.trigger(trigger);
    QCOMPARE(rig.fetches(account), asks ? 2 : 1);
  }

  // A retry that fails again shows nothing, stays owed and raises the poll's backoff factor, as
  // a failed conversation poll does; its success resets the factor.
  void aFailingRetryIsQuietAndBacksOff() {
    RecordRig rig;
    rig.client(polled)->fail("getSession", unavailable());
    QVERIFY(rig.openRow(polled, 104));
    rig.env.settle();
    rig.model->clearError();
    SessionModelProbe::pollOpenConversation(*rig.model, polled.key());
    rig.env.settle();
    QCOMPARE(rig.fetches(polled), 2);
    QCOMPARE(rig.model->errorMessage(), std::nullopt);
    QCOMPARE(rig.d().pollBackoff.value(polled.key()), 2.0);

    rig.client(polled)->answer("getSession", fetched(whole(104)));
    SessionModelProbe::pollOpenConversation(*rig.model, polled.key());
    rig.env.settle();
    QCOMPARE(rig.fetches(polled), 3);
    QCOMPARE(rig.email(), std::optional(kEmail));
    QCOMPARE(rig.d().pollBackoff.value(polled.key()), 1.0);
    // From now on the conversation is polled for its new messages only.
    SessionModelProbe::pollOpenConversation(*rig.model, polled.key());
    rig.env.settle();
    QCOMPARE(rig.fetches(polled), 3);
    QCOMPARE(rig.client(polled)->callCount("pollMessages"), 1);
  }

  // However many events come while a fetch of the record is under way, it is the only one.
  void oneFetchAtATime() {
    RecordRig rig;
    rig.client(live)->fail("getSession", unavailable());
    QVERIFY(rig.openRow(live, 104));
    rig.env.settle();
    rig.client(live)->answer("getSession", fetched(whole(104)));
    rig.client(live)->hold("getSession");
    const auto queued = [&rig] {
      rig.socket->deliver([](FfiWsListener& l) { l.onSessionQueued(105); });
    };
    queued();
    QVERIFY(rig.env.waitFor([&rig] { return rig.fetches(live) == 2; }));
    for (int i = 0; i < 5; ++i) queued();
    QVERIFY(!rig.env.waitFor([&rig] { return rig.fetches(live) > 2; }, 200));
    rig.client(live)->release("getSession");
    rig.env.settle();
    QCOMPARE(rig.fetches(live), 2);
    QCOMPARE(rig.email(), std::optional(kEmail));
  }

  // The open conversation's row opened again (a second click, Return in the list) keeps the
  // customer's details already fetched, also while its new fetch fails; what the server changed
  // comes with the next fetch. Another row opens with what the row holds until fetched.
  void aRowOpenedAgainKeepsTheDetails() {
    RecordRig rig;
    rig.client(live)->answer("getSession", fetched(whole(104)));
    QVERIFY(rig.openRow(live, 104));
    rig.env.settle();
    QCOMPARE(rig.email(), std::optional(kEmail));

    // The list now shows it closed; opened again while the server fails.
    rig.client(live)->answer("sessionList",
                             FfiSessionList{{whole(104, "closed"), whole(105, "queue")}, 0});
    rig.model->reloadSessions(false);
    rig.env.settle();
    rig.client(live)->fail("getSession", unavailable());
    QSignalSpy changes(rig.model.get(), &SessionModel::selectedChanged);
    QVERIFY(rig.openRow(live, 104));
    QCOMPARE(rig.email(), std::optional(kEmail));
    QCOMPARE(rig.model->selected()->status, QStringLiteral("closed"));
    rig.env.settle();
    QCOMPARE(rig.email(), std::optional(kEmail));
    QCOMPARE(rig.model->selected()->customerName, std::optional<QString>("Paul Pohl"));

    // What the server changed comes with the next fetch.
    FfiSession moved = whole(104, "closed");
    moved.customerEmail = QStringLiteral("paul@pohl.test");
    rig.client(live)->answer("getSession", fetched(moved));
    rig.trigger(Trigger::liveSessionEvent);
    QCOMPARE(rig.email(), std::optional<QString>("paul@pohl.test"));
    QVERIFY(changes.count() >= 2);

    // Another session's row, and the first one's again, open with the row alone until fetched.
    rig.client(live)->hold("getSession");
    QVERIFY(rig.openRow(live, 105));
    QCOMPARE(rig.email(), std::nullopt);
    QVERIFY(rig.openRow(live, 104));
    QCOMPARE(rig.email(), std::nullopt);
    rig.client(live)->release("getSession");
    rig.env.settle();
    QCOMPARE(rig.email(), std::optional<QString>("paul@pohl.test"));
  }

  // An answer dropped because its account was signed in anew meanwhile leaves the record owed.
  void anAnswerDroppedForANewSignInIsAskedAgain() {
    RecordRig rig;
    rig.client(live)->answer("getSession", fetched(whole(104)));
    rig.client(live)->hold("getSession");
    QVERIFY(rig.openRow(live, 104));
    QVERIFY(rig.client(live)->waitForCall("getSession"));
    rig.d().raiseGeneration(live.key());  // as a new sign-in of the account does
    rig.client(live)->release("getSession");
    rig.env.settle();
    QCOMPARE(rig.email(), std::nullopt);
    rig.trigger(Trigger::liveMessageElsewhere);
    QCOMPARE(rig.fetches(live), 2);
    QCOMPARE(rig.email(), std::optional(kEmail));
  }

  // An action fetches the record anew while the open's fetch is still under way, and that older
  // answer comes last: it never replaces the newer record; when the action's fetch failed, it
  // shows, and the record is still asked for with the next event.
  void theNewestFetchSettlesTheRecord_data() {
    QTest::addColumn<bool>("actionFetchFails");
    QTest::newRow("the action's fetch answers") << false;
    QTest::newRow("the action's fetch fails") << true;
  }
  void theNewestFetchSettlesTheRecord() {
    QFETCH(bool, actionFetchFails);
    RecordRig rig;
    // The first fetch answers only when the test lets it, with the record before the action.
    struct Staged {
      std::atomic<int> calls{0};
      std::promise<void> gate;
      std::shared_future<void> opened = gate.get_future().share();
      std::once_flag once;
      void letFirstAnswer() {
        std::call_once(once, [this] { gate.set_value(); });
      }
    };
    const auto staged = std::make_shared<Staged>();
    // Also when a check fails: the rig waits for every call at its end.
    const auto atEnd = qScopeGuard([staged] { staged->letFirstAnswer(); });
    rig.client(live)->on("getSession", [staged, actionFetchFails]() -> std::any {
      const int call = ++staged->calls;
      if (call == 1) {
        staged->opened.wait();
        return fetched(whole(104, QStringLiteral("queue")));
      }
      if (call == 2 && actionFetchFails) throw unavailable();
      return fetched(whole(104));
    });
    QVERIFY(rig.openRow(live, 104));
    QVERIFY(rig.client(live)->waitForCall("getSession"));
    rig.model->assign(104);
    QVERIFY(rig.env.waitFor([&rig] { return rig.fetches(live) == 2; }));
    QVERIFY(rig.env.waitFor([&rig, actionFetchFails] {
      return actionFetchFails ? rig.model->errorMessage().has_value() : rig.email().has_value();
    }));
    staged->letFirstAnswer();
    rig.env.settle();
    QCOMPARE(rig.email(), std::optional(kEmail));
    QCOMPARE(rig.model->selected()->status,
             actionFetchFails ? QStringLiteral("queue") : QStringLiteral("active"));

    rig.trigger(Trigger::liveSessionEvent);
    QCOMPARE(rig.fetches(live), actionFetchFails ? 3 : 2);
    QCOMPARE(rig.model->selected()->status, QStringLiteral("active"));
  }

  // Opened from a full record (an earlier session in the context), the conversation owes nothing:
  // events ask for no record.
  void aWholeRecordOpenedOwesNothing() {
    RecordRig rig;
    rig.client(live)->fail("getSession", unavailable());
    rig.model->open(live.key(), whole(104));
    rig.env.settle();
    QCOMPARE(rig.email(), std::optional(kEmail));
    rig.trigger(Trigger::liveSessionEvent);
    QCOMPARE(rig.fetches(live), 1);
  }
};

QTEST_GUILESS_MAIN(ConversationRecordTest)
#include "tst_conversation_record.moc"

// The session list over fake clients: merge across accounts, stale loads, loading count,
// failures with backoff and log lines, statistics and opening by id.
#include <QSignalSpy>
#include <QTest>
#include <any>
#include <atomic>
#include <future>

#include "session_rig.h"

using namespace varnel::app::model;
using namespace varnel::testing;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiSessionList;
using varnel::app::bindings::FfiStats;

namespace {

const QString kA = QStringLiteral("https://a.example");
const QString kB = QStringLiteral("https://b.example");
// Alpha and Alpha 2 differ in their second field but share server A, while Beta repeats Alpha's 1
// on server B. Neither the address nor the number alone tells the three apart, so the tests go by
// key().
const SessionRig::Account anna{kA, 1, "Alpha"};
const SessionRig::Account anton{kA, 2, "Alpha 2"};
const SessionRig::Account bea{kB, 1, "Beta"};

// The text comes back word for word in the log line that allAccountsFailingEmptyTheListAndBackOff
// expects, so the two must change together.
FfiApiError networkDown() {
  return FfiApiError(FfiApiError::Kind::Network, QStringLiteral("Keine Verbindung zum Server"));
}

}  // namespace

// Each test builds its own SessionRig, so nothing carries over from one to the next. The usual
// order is to sign in, script the clients' answers, start a load, let the rig settle and then
// compare. A slot ending in _data supplies the rows for the slot of the same name, which runs once
// per row.
class SessionsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void twoAccountsOnOneServerShareSessionSeven() {
    SessionRig rig({anna, anton, bea});
    rig.signInAll();
    // This answer serves both accounts of server A: anton gets none of its own, yet anna's client
    // counts two calls below and anton's hidden rows hold 7 and 8.
    rig.client(anna)->answer(
        "sessionList", FfiSessionList{{session(7, "2024-05-02"), session(8, "2024-05-01")}, 4});
    rig.client(bea)->answer("sessionList", FfiSessionList{{session(7, "2024-05-03")}, 1});
    rig.client(anna)->answer("statsAll", FfiStats{1, 2, 3});
    rig.client(bea)->answer("statsAll", FfiStats{10, 20, 30});

    rig.model->reloadSessions(false);
    rig.model->refreshStats();
    rig.env.settle();
    // Session 7 of server A once, as the first account's; B's 7 is another session.
    QCOMPARE(rig.rows(), (QStringList{bea.key() + ":7", anna.key() + ":7", anna.key() + ":8"}));
    // Server A's 4 counts once and B's 1 is added. Counting anton's answer as well would give 9.
    QCOMPARE(rig.model->queueCount(), 5);
    // The sums are 1+10, 2+20 and 3+30. With A counted twice they would be 12, 24 and 36.
    QCOMPARE(rig.model->stats(), std::optional(FfiStats{11, 22, 33}));
    // Both accounts of A were asked; A's answers counted once.
    QCOMPARE(rig.client(anna)->callCount("sessionList"), 2);
    QCOMPARE(rig.client(anna)->callCount("statsAll"), 2);
    // The second account of A answered 7 and 8 as well: kept apart, under its own account.
    const auto& hidden = rig.d().published.hidden;
    // Bea has no entry here: its session 7 is on another server and so is not a repeat of anna's.
    QCOMPARE(hidden.size(), 1);
    QCOMPARE(hidden.value(anton.key()).size(), 2);
    QCOMPARE(hidden.value(anton.key()).at(0).session.id, 7);
    QCOMPARE(rig.model->sessionsModel()->rowCount(), 3);
  }

  void theSameIdOnTwoServersOpensOnItsOwnServer() {
    SessionRig rig({anna, bea});
    rig.signInAll();
    rig.client(anna)->answer("sessionList", FfiSessionList{{session(104, "2024-05-02")}, 0});
    rig.client(bea)->answer("sessionList", FfiSessionList{{session(104, "2024-05-01")}, 0});
    rig.model->reloadSessions(false);
    rig.env.settle();
    QCOMPARE(rig.rows(), (QStringList{anna.key() + ":104", bea.key() + ":104"}));

    // Both rows carry id 104, so the account key has to decide which one opens.
    rig.model->openById(104, bea.key());
    rig.env.settle();
    QCOMPARE(rig.model->selectedAccountKey(), bea.key());
    // The filter keeps each recorded call containing the name, so comparing with a one-element
    // list checks the argument and that there was a single call.
    QCOMPARE(rig.client(bea)->calls().filter("getSession"), QStringList{"getSession(104)"});
    QCOMPARE(rig.client(anna)->callCount("getSession"), 0);
  }

  void staleLoadsPublishNothingYetReleaseTheLoadingCount_data() {
    // The two rows are two ways to make a running load out of date: another tab, or another choice
    // of accounts to show.
    QTest::addColumn<bool>("changeScope");
    QTest::newRow("list type changed") << false;
    QTest::newRow("display scope changed") << true;
  }
  void staleLoadsPublishNothingYetReleaseTheLoadingCount() {
    // Anna's first call is blocked while the tab or the scope changes, so its answer arrives for a
    // load that is no longer current. The handler numbers its answers: session 1 in the list would
    // mean the stale load was published, session 2 is the answer to the load that replaced it.
    QFETCH(bool, changeScope);
    SessionRig rig({anna, bea});
    rig.signInAll();
    // The first call waits for the gate and answers session 1; later calls answer at once.
    auto gate = std::make_shared<std::promise<void>>();
    // A shared_future can be copied into the handler's capture, which a plain future, being
    // move-only, cannot.
    std::shared_future<void> open = gate->get_future().share();
    // The handler blocks in wait() while the test goes on reading the counter, so the two run on
    // different threads and the counter has to be atomic.
    auto counter = std::make_shared<std::atomic<int>>(0);
    rig.client(anna)->on("sessionList", [open, counter] {
      const int n = ++*counter;
      if (n == 1) open.wait();
      return std::any(FfiSessionList{{session(n, "2024")}, 9});
    });
    rig.client(bea)->answer("sessionList", FfiSessionList{{}, 0});

    rig.model->selectTab("queue");
    // Loading is reported as soon as the tab changes, before an answer has come in.
    QVERIFY(rig.model->sessionsLoading());
    // Without this wait the change below could come before anna's first call, and then no stale
    // answer would be in flight.
    QVERIFY(rig.env.waitFor([&] { return *counter == 1; }));
    if (changeScope) {
      // Both accounts were asked at once; the new scope's call does not wait for anna's.
      QVERIFY(rig.env.waitFor([&] { return rig.client(bea)->callCount("sessionList") == 1; }));
      rig.model->setDisplay(bea.key());
      QVERIFY(rig.env.waitFor([&] { return rig.client(bea)->callCount("sessionList") == 2; }));
    } else {
      rig.model->selectTab("all");
      // The account's next call waits for the one in flight.
      rig.env.waitFor([] { return false; }, 100);
      // The predicate above never holds, so that wait simply runs its time out and gives a second
      // call the chance to show itself. The count is still 1 because the new load queues behind
      // the blocked call.
      QCOMPARE(*counter, 1);
    }
    QVERIFY(rig.model->sessionsLoading());
    // This unblocks the first call. It has to come before settling, since the stale load can't end
    // while its handler waits.
    gate->set_value();
    rig.env.settle();
    QVERIFY(!rig.model->sessionsLoading());
    // Both loads have given back their count, the dropped one too; otherwise the loading state
    // would never end.
    QCOMPARE(rig.d().sessionsLoadingCount, 0);
    // Only the current load published.
    QCOMPARE(rig.rows(), changeScope ? QStringList() : QStringList{anna.key() + ":2"});
    // The 9 is from anna's second answer plus bea's 0. With bea alone in scope the queue is bea's
    // 0.
    QCOMPARE(rig.model->queueCount(), changeScope ? 0 : 9);
    // The dropped load's successful request still reset the backoff.
    QCOMPARE(rig.d().pollBackoff.value(anna.key()), 1.0);
  }

  void overlappingLoadsKeepLoadingUntilBothEnd() {
    SessionRig rig({anna, bea});
    rig.signInAll();
    rig.client(anna)->hold("sessionList");
    rig.client(bea)->hold("sessionList");
    rig.model->reloadSessionsAsync(true);
    rig.model->reloadSessionsAsync(true);
    // Both accounts are asked at once.
    QVERIFY(rig.client(anna)->waitForCall("sessionList", 1));
    QVERIFY(rig.client(bea)->waitForCall("sessionList", 1));
    QVERIFY(rig.model->sessionsLoading());
    // The count goes by loads, not by accounts or calls: two loads over two accounts make 2.
    QCOMPARE(rig.d().sessionsLoadingCount, 2);
    // Releasing anna lets the first load's call finish and the second load's call follow. Bea is
    // still held in its first call with the next one waiting, so neither load can end yet.
    rig.client(anna)->release("sessionList");
    // The second load had anna's next call; both still wait for bea's.
    QVERIFY(rig.env.waitFor([&] {
      return rig.client(bea)->callCount("sessionList") == 1 &&
             rig.client(anna)->callCount("sessionList") == 2 && rig.d().listGate.waiting(bea.key());
    }));
    QVERIFY(rig.model->sessionsLoading());
    rig.client(bea)->release("sessionList");
    rig.env.settle();
    QVERIFY(!rig.model->sessionsLoading());
  }

  // However many reloads and statistics refreshes are asked for while an account's call is in
  // flight (a burst of live events), the account gets one more call, a second after the first;
  // the list is published from the newest answers, once per round of calls.
  void aBurstOfReloadsCostsOneMoreCallPerAccount() {
    SessionRig rig({anna, bea});
    rig.signInAll();
    for (const auto& account : {anna, bea}) {
      auto calls = std::make_shared<std::atomic<int>>(0);
      rig.client(account)->on("sessionList", [calls] {
        // The call number becomes both the session id and the queue count, so the values checked
        // at the end show which answer was published.
        const int n = ++*calls;
        return std::any(FfiSessionList{{session(n, "2024")}, n});
      });
      rig.client(account)->answer("statsAll", FfiStats{1, 1, 1});
      // Both calls are held so that the whole burst falls while the first ones are in flight.
      rig.client(account)->hold("sessionList");
      rig.client(account)->hold("statsAll");
    }
    QSignalSpy published(rig.model.get(), &SessionModel::sessionsChanged);
    // The first request starts the calls; the other 199 find them running and collapse into one
    // follow-up per account.
    for (int i = 0; i < 200; ++i) SessionModelProbe::backgroundReload(*rig.model);
    QVERIFY(rig.client(anna)->waitForCall("sessionList"));
    QVERIFY(rig.env.waitFor([&] { return rig.client(anna)->callCount("statsAll") == 1; }));
    for (const auto& account : {anna, bea}) {
      rig.client(account)->release("sessionList");
      rig.client(account)->release("statsAll");
    }
    rig.env.settle();
    QCOMPARE(rig.client(anna)->callCount("sessionList"), 1);
    QCOMPARE(rig.client(anna)->callCount("statsAll"), 1);
    // The rig's clock moves only when told to, so 999 ms and then 1 ms pin the spacing at exactly
    // one second.
    rig.env.clock.advance(std::chrono::milliseconds(999));
    rig.env.settle();
    QCOMPARE(rig.client(anna)->callCount("sessionList"), 1);
    rig.env.clock.advance(std::chrono::milliseconds(1));
    rig.env.settle();
    // A further second would bring out a third call if one had been left queued.
    rig.env.clock.advance(std::chrono::seconds(1));
    rig.env.settle();
    for (const auto& account : {anna, bea}) {
      QCOMPARE(rig.client(account)->callCount("sessionList"), 2);
      QCOMPARE(rig.client(account)->callCount("statsAll"), 2);
    }
    QVERIFY(rig.d().listGate.idle() && rig.d().statsGate.idle());
    // Two rounds of calls allow at most two publications, however many reloads were asked for.
    QVERIFY2(published.count() <= 2, qPrintable(QString::number(published.count())));
    QCOMPARE(rig.rows(), (QStringList{anna.key() + ":2", bea.key() + ":2"}));
    // Each account's second answer carries a queue of 2, so the sum is 4.
    QCOMPARE(rig.model->queueCount(), 4);
    QCOMPARE(rig.model->stats(), std::optional(FfiStats{2, 2, 2}));
  }

  // The agent's own reload (pull to refresh, a tab change) joins a call waiting out its spacing
  // and starts it at once; it hears back and the loading count returns to zero.
  void theAgentsReloadDoesNotWaitOutTheSpacing_data() {
    QTest::addColumn<bool>("signaling");
    QTest::newRow("pull to refresh") << false;
    QTest::newRow("signalling") << true;
  }
  void theAgentsReloadDoesNotWaitOutTheSpacing() {
    QFETCH(bool, signaling);
    SessionRig rig({anna});
    rig.signInAll();
    rig.client(anna)->hold("sessionList");
    SessionModelProbe::backgroundReload(*rig.model);
    // The first reload starts the held call. This second one leaves another call due, which is the
    // state the agent's reload has to join.
    SessionModelProbe::backgroundReload(*rig.model);
    QVERIFY(rig.client(anna)->waitForCall("sessionList"));
    rig.client(anna)->release("sessionList");
    rig.env.settle();
    QCOMPARE(rig.client(anna)->callCount("sessionList"), 1);
    // The first call has ended, but the clock has not moved, so the follow-up is still waiting out
    // its spacing.
    QVERIFY(rig.d().listGate.due(anna.key()));
    int finished = 0;
    rig.model->reloadSessionsAsync(signaling, [&] { ++finished; });
    // The clock is not advanced here, so the second call can only come from the agent's reload and
    // not from the spacing running out.
    rig.env.settle();
    QCOMPARE(rig.client(anna)->callCount("sessionList"), 2);
    QCOMPARE(finished, 1);
    QVERIFY(!rig.model->sessionsLoading());
    QCOMPARE(rig.d().sessionsLoadingCount, 0);
    QVERIFY(rig.d().listGate.idle());
    // The spacing's timer, when it comes, starts nothing more.
    rig.env.clock.advance(std::chrono::seconds(1));
    rig.env.settle();
    QCOMPARE(rig.client(anna)->callCount("sessionList"), 2);
  }

  // A live link's event reloads its own account alone: the list is published with the other
  // accounts' last answers, the queue counts and statistics of all of them; an account outside
  // the scope reloads nothing; a failed reload leaves that account out until it answers again.
  void anAccountsReloadKeepsTheOthersLastAnswers() {
    SessionRig rig({anna, bea});
    rig.signInAll();
    // The clock stays still in this test, so with the spacing on, the repeated reloads below would
    // wait and never start.
    SessionModelProbe::withoutReloadSpacing(*rig.model);
    rig.client(anna)->answer("sessionList", FfiSessionList{{session(1, "2024-05-01")}, 3});
    rig.client(bea)->answer("sessionList", FfiSessionList{{session(2, "2024-05-02")}, 4});
    rig.client(anna)->answer("statsAll", FfiStats{1, 1, 1});
    rig.client(bea)->answer("statsAll", FfiStats{10, 10, 10});
    rig.model->reloadSessions(false);
    rig.model->refreshStats();
    rig.env.settle();
    QCOMPARE(rig.rows(), (QStringList{bea.key() + ":2", anna.key() + ":1"}));

    // Session 1 gets a later date than bea's session 2 and moves above it. Session 5 sorts last,
    // because "2024" is a prefix of the longer dates and so compares smaller.
    rig.client(anna)->answer("sessionList",
                             FfiSessionList{{session(1, "2024-05-03"), session(5, "2024")}, 6});
    rig.client(anna)->answer("statsAll", FfiStats{2, 2, 2});
    SessionModelProbe::backgroundReload(*rig.model, anna.key());
    rig.env.settle();
    QCOMPARE(rig.client(anna)->callCount("sessionList"), 2);
    QCOMPARE(rig.client(bea)->callCount("sessionList"), 1);
    QCOMPARE(rig.client(anna)->callCount("statsAll"), 2);
    QCOMPARE(rig.client(bea)->callCount("statsAll"), 1);
    QCOMPARE(rig.rows(), (QStringList{anna.key() + ":1", bea.key() + ":2", anna.key() + ":5"}));
    // Anna's new 6 is added to the 4 kept from bea's earlier answer; bea was not asked again.
    QCOMPARE(rig.model->queueCount(), 10);
    QCOMPARE(rig.model->stats(), std::optional(FfiStats{12, 12, 12}));
    QCOMPARE(accountOf(rig.d().published.rows, rig.d().published.hidden, 2), bea.key());

    // Only bea shown: anna's events reload nothing.
    rig.model->setDisplay(bea.key());
    rig.env.settle();
    // Taken after the display change has settled, so calls caused by that change are not counted
    // against the background reload.
    const int annaCalls = rig.client(anna)->callCount("sessionList");
    SessionModelProbe::backgroundReload(*rig.model, anna.key());
    rig.env.settle();
    QCOMPARE(rig.client(anna)->callCount("sessionList"), annaCalls);
    QCOMPARE(rig.rows(), QStringList{bea.key() + ":2"});

    rig.model->setDisplay(std::nullopt);
    rig.env.settle();
    rig.client(anna)->fail("sessionList", networkDown());
    SessionModelProbe::backgroundReload(*rig.model, anna.key());
    rig.env.settle();
    QCOMPARE(rig.rows(), QStringList{bea.key() + ":2"});
    // Anna's last successful answer is not used after the failure: its queue of 6 is gone along
    // with its rows.
    QCOMPARE(rig.model->queueCount(), 4);
    rig.client(bea)->answer("sessionList", FfiSessionList{{session(2, "2024-05-04")}, 4});
    SessionModelProbe::backgroundReload(*rig.model, bea.key());
    rig.env.settle();
    QCOMPARE(rig.rows(), QStringList{bea.key() + ":2"});
    // One call came from showing all accounts again and one was the failed reload. Bea's reload
    // added none for anna.
    QCOMPARE(rig.client(anna)->callCount("sessionList"), annaCalls + 2);
  }

  void allAccountsFailingEmptyTheListAndBackOff() {
    SessionRig rig({anna, bea});
    rig.signInAll();
    rig.client(anna)->answer("sessionList", FfiSessionList{{session(1, "2024")}, 3});
    rig.model->reloadSessions(false);
    rig.env.settle();
    QCOMPARE(rig.rows().size(), 1);

    rig.client(anna)->fail("sessionList", networkDown());
    // The percent signs check that the server's text reaches the log as it is and is not taken as
    // a format string.
    rig.client(bea)->fail("sessionList", FfiApiError(FfiApiError::Kind::Server, "100% kaputt %s"));
    rig.env.logLines.clear();
    for (int i = 0; i < 4; ++i) {
      rig.model->reloadSessions(false);
      rig.env.settle();
    }
    QVERIFY(rig.rows().isEmpty());
    QCOMPARE(rig.model->queueCount(), 0);
    // Four rounds with two failing accounts give one line per account and round, so repeated
    // failures are logged again.
    QCOMPARE(rig.env.logLines.size(), 8);
    // The accounts are asked at once: their answers come in either order.
    QStringList firstRound = rig.env.logLines.mid(0, 2);
    firstRound.sort();
    QCOMPARE(firstRound,
             (QStringList{"[VRN] Sitzungsliste Alpha fehlgeschlagen: Keine Verbindung zum Server",
                          "[VRN] Sitzungsliste Beta fehlgeschlagen: 100% kaputt %s"}));
    // Four failures in a row raise the factor to 2, 4, 8 and then 12, where it is capped.
    QCOMPARE(rig.d().pollBackoff.value(anna.key()), 12.0);
    QCOMPARE(rig.d().pollBackoff.value(bea.key()), 12.0);
    QVERIFY(!rig.model->errorMessage());
  }

  void anAccountWithoutClientIsSkippedSilently() {
    SessionRig rig({anna, bea});
    // Anna is known to the rig but not signed in, which must not count as a failure: no log line
    // and no backoff entry.
    rig.signIn(bea);
    rig.client(bea)->answer("sessionList", FfiSessionList{{session(3, "2024")}, 2});
    rig.model->reloadSessions(false);
    rig.env.settle();
    QCOMPARE(rig.rows(), QStringList{bea.key() + ":3"});
    QVERIFY(rig.env.logLines.isEmpty());
    QVERIFY(!rig.d().pollBackoff.contains(anna.key()));
  }

  void rowsOfAnAccountSignedOutDuringTheLoadAreDropped() {
    SessionRig rig({anna, bea});
    rig.signInAll();
    rig.client(anna)->answer("sessionList", FfiSessionList{{session(1, "2024")}, 3});
    rig.client(bea)->answer("sessionList", FfiSessionList{{session(2, "2024")}, 4});
    rig.client(bea)->hold("sessionList");
    rig.model->reloadSessions(false);
    // Bea's held call keeps the load open, so the logout below falls in the middle of it.
    QVERIFY(rig.env.waitFor([&] { return rig.client(bea)->callCount("sessionList") == 1; }));
    rig.model->logout(anna.key());
    rig.client(bea)->release("sessionList");
    rig.env.settle();
    QCOMPARE(rig.rows(), QStringList{bea.key() + ":2"});
    // The queue is bea's 4 and not 7: anna's count is dropped together with its rows.
    QCOMPARE(rig.model->queueCount(), 4);
  }

  void selectingTheCurrentTabDoesNothing() {
    SessionRig rig({anna});
    rig.signInAll();
    rig.client(anna)->answer("sessionList", FfiSessionList{{session(1, "2024")}, 3});
    rig.model->reloadSessions(false);
    rig.env.settle();
    QSignalSpy changed(rig.model.get(), &SessionModel::sessionsChanged);
    // The model starts on "mine", so this selects the tab already shown. No signal and no second
    // call may follow.
    rig.model->selectTab("mine");
    rig.env.settle();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(rig.client(anna)->callCount("sessionList"), 1);
    rig.model->selectTab("queue");
    QCOMPARE(rig.model->listType(), "queue");
    // Checked before settling: the old tab's rows go at once, not when the new answer arrives.
    QVERIFY(rig.rows().isEmpty());
    rig.env.settle();
    QCOMPARE(rig.client(anna)->calls().last(), "sessionList(queue, 0)");
  }

  void statistics_data() {
    QTest::addColumn<bool>("assign");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<std::optional<FfiStats>>("expected");
    QTest::newRow("answered") << true << true << std::optional(FfiStats{1, 2, 3});
    QTest::newRow("all failing: absent") << true << false << std::optional<FfiStats>();
    QTest::newRow("without the right: kept") << false << true << std::optional(FfiStats{7, 7, 7});
  }
  void statistics() {
    QFETCH(bool, assign);
    QFETCH(bool, answers);
    QFETCH(std::optional<FfiStats>, expected);
    SessionRig rig({anna});
    rig.signIn(anna, assign);
    // A preset value that no answer contains tells the three outcomes apart: replaced by 1, 2, 3,
    // cleared when the request fails, or left as it is without the right.
    rig.d().stats = FfiStats{7, 7, 7};
    if (answers) {
      rig.client(anna)->answer("statsAll", FfiStats{1, 2, 3});
    } else {
      rig.client(anna)->fail("statsAll", networkDown());
    }
    rig.model->refreshStats();
    rig.env.settle();
    QCOMPARE(rig.model->stats(), expected);
  }

  void openByIdReloadsWhenNotListed() {
    SessionRig rig({anna});
    rig.signInAll();
    rig.client(anna)->answer("sessionList", FfiSessionList{{session(5, "2024")}, 0});
    // The list is still empty, so the id is found only after the reload this triggers, which is
    // the one sessionList call counted below.
    rig.model->openById(5);
    rig.env.settle();
    QCOMPARE(rig.model->selected()->id, 5);
    QCOMPARE(rig.client(anna)->callCount("sessionList"), 1);
    // Not listed even after the reload: nothing opens, nothing is shown.
    rig.model->openById(6);
    rig.env.settle();
    // A failed lookup leaves the earlier selection in place instead of clearing it.
    QCOMPARE(rig.model->selected()->id, 5);
    QCOMPARE(rig.client(anna)->callCount("sessionList"), 2);
    QVERIFY(!rig.model->errorMessage());
  }

  void anAwaitedReloadCallsBackOnlyWhileItsContextLives() {
    SessionRig rig({anna});
    rig.signInAll();
    int calls = 0;
    auto context = std::make_unique<QObject>();
    rig.model->reloadSessionsAsync(false, context.get(), [&] { ++calls; });
    rig.env.settle();
    QCOMPARE(calls, 1);
    rig.model->reloadSessionsAsync(false, context.get(), [&] { ++calls; });
    // The context goes before the rig settles, so the reload ends without a receiver and the count
    // stays at 1.
    context.reset();
    rig.env.settle();
    QCOMPARE(calls, 1);
  }
};

QTEST_GUILESS_MAIN(SessionsTest)
#include "tst_sessions.moc"

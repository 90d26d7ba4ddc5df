// The sign-in's pure rules and the approval poller on its own.
#include <QTest>
#include <atomic>

#include "bindings/errors.h"
#include "fakes/fake_clock.h"
#include "model/approval_poller.h"
#include "model/bg_call.h"
#include "model/signin_rules.h"

using namespace varnel::app::model;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiAuth;
using varnel::app::bindings::FfiTwoFactorState;
using varnel::testing::FakeClock;
using namespace std::chrono_literals;

// Checks the rules for code trimming, polling errors and the deadline with fixed inputs, then
// drives an ApprovalPoller by hand. In that last test one FakeClock is both time source and timer,
// a real thread pool runs the attempts, and answers come back as posted events. Nothing moves
// until the test advances the clock, waits for the pool and delivers the events, in that order. Qt
// Test runs a slot once per row of the slot with the same name plus "_data".
class SignInRulesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void trimmedCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("trimmed");  // "<none>" for no code
    QTest::newRow("plain") << "123456"
                           << "123456";
    QTest::newRow("blanks and tabs") << " \t123456\t "
                                     << "123456";
    QTest::newRow("only blanks") << " \t "
                                 << "<none>";
    QTest::newRow("empty") << ""
                           << "<none>";
    QTest::newRow("inner blank") << "12 34"
                                 << "12 34";
    // Both outer blanks go, but the em space between 12 and 34 stays.
    QTest::newRow("no-break and em spaces")
        << QStringLiteral("\u00a012\u200334\u2003") << QStringLiteral("12\u200334");
    // QString::trimmed() would strip these line breaks and the vertical tab below, so it cannot
    // stand in for the rule.
    QTest::newRow("line breaks stay") << QStringLiteral("\r\n12\n") << QStringLiteral("\r\n12\n");
    QTest::newRow("vertical tab stays") << QStringLiteral("\v12") << QStringLiteral("\v12");
  }
  void trimmedCode() {
    QFETCH(QString, code);
    QFETCH(QString, trimmed);
    // Qualified because the slot of the same name hides the free function here.
    const std::optional<QString> result = varnel::app::model::trimmedCode(code);
    QCOMPARE(result.value_or(QStringLiteral("<none>")), trimmed);
  }

  void keepsPolling_data() {
    QTest::addColumn<int>("state");  // FfiTwoFactorState::Kind, -1 for a Network error
    QTest::addColumn<bool>("keeps");
    QTest::newRow("network") << -1 << true;
    QTest::newRow("pending") << int(FfiTwoFactorState::Kind::approvalPending) << true;
    QTest::newRow("denied") << int(FfiTwoFactorState::Kind::approvalDenied) << false;
    QTest::newRow("expired") << int(FfiTwoFactorState::Kind::approvalExpired) << false;
    QTest::newRow("invalid") << int(FfiTwoFactorState::Kind::invalid) << false;
  }
  void keepsPolling() {
    QFETCH(int, state);
    QFETCH(bool, keeps);
    // Stays a Network error when no branch below matches, as for -1. A row for a further kind
    // needs its own branch, or it would test the network case again.
    CallError error = FfiApiError(FfiApiError::Kind::Network, QStringLiteral("x"));
    if (state == int(FfiTwoFactorState::Kind::approvalPending)) {
      error = FfiApiError(FfiTwoFactorState{FfiTwoFactorState::ApprovalPending{}}, "x");
    } else if (state == int(FfiTwoFactorState::Kind::approvalDenied)) {
      error = FfiApiError(FfiTwoFactorState{FfiTwoFactorState::ApprovalDenied{}}, "x");
    } else if (state == int(FfiTwoFactorState::Kind::approvalExpired)) {
      error = FfiApiError(FfiTwoFactorState{FfiTwoFactorState::ApprovalExpired{}}, "x");
    } else if (state == int(FfiTwoFactorState::Kind::invalid)) {
      error = FfiApiError(FfiTwoFactorState{FfiTwoFactorState::Invalid{}}, "x");
    }
    QCOMPARE(varnel::app::model::keepsPolling(error), keeps);
    QVERIFY(!varnel::app::model::keepsPolling(OtherError{QStringLiteral("fault")}));
  }

  void deadlineIsExpiryPlusTenSeconds() {
    // 60 s plus 10 s is 70000 ms, counted from 1000 ms.
    QCOMPARE(approvalDeadline(Millis(1000), 60), Millis(71000));
    QCOMPARE(approvalDeadline(Millis(0), 0), Millis(10000));
    // The sum has to be made in 64 bits: in 32 bits UINT32_MAX + 10 would wrap round to 9 seconds.
    QCOMPARE(approvalDeadline(Millis(0), UINT32_MAX), Millis((int64_t(UINT32_MAX) + 10) * 1000));
  }

  // The poller waits on the timer, not on a pool thread; cancelling it between the call and its
  // answer drops the answer.
  void waitsWithoutAPoolThreadAndDropsACancelledAnswer() {
    FakeClock clock;
    const auto pool = makeCallPool();
    QObject context;
    // Atomic because the attempt counts on a pool thread while the test thread reads.
    std::atomic<int> calls{0};
    int approved = 0, expired = 0, failed = 0;
    ApprovalPoller::Setup setup;
    setup.clock = &clock;
    setup.timers = &clock;
    setup.pool = pool.get();
    setup.context = &context;
    setup.interval = 2000ms;
    // With attempts at 2, 4 and 6 s, a deadline at 5 s lets two pending answers pass and ends the
    // polling on the third.
    setup.deadline = clock.now() + 5000ms;
    setup.attempt = [&]() -> FfiAuth {
      ++calls;
      throw FfiApiError(FfiTwoFactorState{FfiTwoFactorState::ApprovalPending{}}, "x");
    };
    setup.approved = [&](const FfiAuth&) { ++approved; };
    setup.expired = [&] { ++expired; };
    setup.failed = [&](const CallError&) { ++failed; };
    ApprovalPoller::start(setup);
    // Starting makes no attempt yet; it only arms one timer.
    QCOMPARE(pool->activeThreadCount(), 0);
    QCOMPARE(clock.pending(), 1);

    // Advancing fires the due timer, waiting lets the attempt finish, and sending posted events
    // hands its answer to the poller. Checking before all three are done would race with the pool.
    const auto step = [&](Millis by) {
      clock.advance(by);
      pool->waitForDone();
      QCoreApplication::sendPostedEvents();
    };
    step(2000ms);
    QCOMPARE(calls.load(), 1);
    QCOMPARE(pool->activeThreadCount(), 0);
    step(2000ms);
    QCOMPARE(calls.load(), 2);
    QCOMPARE(expired, 0);
    step(2000ms);  // 6 s: the check after this answer is past the deadline
    QCOMPARE(calls.load(), 3);
    QCOMPARE(expired, 1);
    QCOMPARE(clock.pending(), 0);
    // Neither counter ever goes down, so a zero sum means that neither callback ran.
    QCOMPARE(approved + failed, 0);

    // A second poller, cancelled while its call runs.
    setup.deadline = clock.now() + 60s;
    setup.cancelled = std::make_shared<std::atomic<bool>>(false);
    // Shares the flag with the setup, so the test can still set it after the start.
    const auto second = setup.cancelled;
    ApprovalPoller::start(setup);
    // The parts of step() are spelled out here so that the flag is set before the answer is
    // delivered.
    clock.advance(2000ms);
    second->store(true);
    pool->waitForDone();
    QCoreApplication::sendPostedEvents();
    // The deadline is still far off, so an answer that was not dropped would have armed another
    // timer.
    QCOMPARE(clock.pending(), 0);
    QCOMPARE(approved + failed, 0);
    // Three calls came from the first poller; the fourth shows that the second one did make its
    // call.
    QCOMPARE(calls.load(), 4);
  }
};

QTEST_GUILESS_MAIN(SignInRulesTest)
#include "tst_signin_rules.moc"

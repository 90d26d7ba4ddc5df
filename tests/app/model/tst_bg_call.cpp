// Background calls: outcomes, caught errors, delivery on the main thread only to a live receiver,
// and a pool that lets many calls block at once.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "model/bg_call.h"
#include "model/error_text.h"

using namespace varnel::app::model;
using varnel::app::bindings::BindingError;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiApproval;
using varnel::app::bindings::FfiTwoFactorState;

namespace {

// A gate the work waits at until the test opens it.
class Latch {
 public:
  // The flag stays set, so a wait that begins after open returns at once, and one opening frees
  // every thread that waits, as the test with eight held calls needs.
  void open() {
    {
      std::lock_guard guard(lock_);
      open_ = true;
    }
    wake_.notify_all();
  }
  void wait() {
    std::unique_lock guard(lock_);
    // The condition is checked before sleeping and after each wake-up, so neither an early open
    // nor a spurious wake-up lets the wait go wrong.
    wake_.wait(guard, [&] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool open_ = false;
};

// Polls a condition while running the main thread's events, because outcomes are delivered there
// and a plain sleep would keep them from arriving. The condition is tested before the time, so one
// that already holds succeeds even with a timeout of 0.
template <typename Pred>
bool waitFor(Pred done, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace

class BgCallTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void valueArrivesOnTheMainThread() {
    auto pool = makeCallPool();
    QObject receiver;
    QThread* workThread = nullptr;
    std::optional<Outcome<int>> got;
    QThread* doneThread = nullptr;
    bgCall(
        *pool, &receiver,
        [&] {
          workThread = QThread::currentThread();
          return 42;
        },
        [&](Outcome<int> outcome) {
          doneThread = QThread::currentThread();
          got = std::move(outcome);
        });
    QVERIFY(waitFor([&] { return got.has_value(); }));
    QVERIFY(got->ok());
    QCOMPARE(got->value(), 42);
    QCOMPARE(doneThread, QThread::currentThread());
    QVERIFY(workThread != QThread::currentThread());
  }

  void voidWorkYieldsDone() {
    auto pool = makeCallPool();
    QObject receiver;
    bool ran = false;
    // ran takes outcome.ok(), so an outcome that carries an error leaves it false and the wait
    // below ends in a timeout.
    bgCall(
        *pool, &receiver, [] {}, [&](Outcome<Done> outcome) { ran = outcome.ok(); });
    QVERIFY(waitFor([&] { return ran; }));
  }

  void errorsAreCaughtOnThePool_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("unauthorized");
    QTest::newRow("network") << 0 << "Netzwerkfehler: Verbindung abgelehnt" << false;
    QTest::newRow("unauthorized") << 1 << "Sitzung abgelaufen. Bitte erneut anmelden." << true;
    QTest::newRow("two-step detail, not the state") << 2 << "Bitte Code eingeben" << false;
    QTest::newRow("binding error") << 3 << "Raw pointer value was null" << false;
    QTest::newRow("std exception") << 4 << "kaputt" << false;
    QTest::newRow("anything else")
        << 5 << "Der Vorgang konnte nicht abgeschlossen werden." << false;
  }
  void errorsAreCaughtOnThePool() {
    QFETCH(int, which);
    QFETCH(QString, text);
    QFETCH(bool, unauthorized);
    auto pool = makeCallPool();
    QObject receiver;
    std::optional<Outcome<QString>> got;
    bgCall(
        *pool, &receiver,
        [which]() -> QString {
          // Each branch leaves by throwing, so the lambda has to spell out its return type; the
          // default throws an int, which no handler for std::exception catches.
          switch (which) {
            case 0:
              throw FfiApiError(FfiApiError::Kind::Network,
                                QStringLiteral("Netzwerkfehler: Verbindung abgelehnt"));
            case 1:
              throw FfiApiError(FfiApiError::Kind::Unauthorized,
                                QStringLiteral("Sitzung abgelaufen. Bitte erneut anmelden."));
            case 2:
              throw FfiApiError(FfiTwoFactorState{FfiTwoFactorState::Required{true}},
                                QStringLiteral("Bitte Code eingeben"));
            case 3:
              throw BindingError::unexpectedNullPointer();
            case 4:
              throw std::runtime_error("kaputt");
            default:
              throw 7;
          }
        },
        [&](Outcome<QString> outcome) { got = std::move(outcome); });
    QVERIFY(waitFor([&] { return got.has_value(); }));
    QVERIFY(!got->ok());
    QCOMPARE(errorText(got->error()), text);
    QCOMPARE(isUnauthorized(got->error()), unauthorized);
    // Rows 0 to 2 throw an FfiApiError and rows 3 to 5 do not, so this check rests on the row
    // numbers: a new API error numbered 6 would need it changed.
    QCOMPARE(got->apiError() != nullptr, which <= 2);
  }

  void resultsArriveInTheOrderTheCallsFinish() {
    auto pool = makeCallPool();
    QObject receiver;
    Latch first;
    QStringList order;
    bgCall(
        *pool, &receiver,
        [&] {
          first.wait();
          return QStringLiteral("first");
        },
        [&](Outcome<QString> outcome) { order.append(outcome.value()); });
    bgCall(
        *pool, &receiver, [] { return QStringLiteral("second"); },
        [&](Outcome<QString> outcome) { order.append(outcome.value()); });
    // The second call must be delivered while the first is still at its latch; opening it only
    // afterwards makes the order certain. This needs at least two pool threads.
    QVERIFY(waitFor([&] { return order.size() == 1; }));
    first.open();
    QVERIFY(waitFor([&] { return order.size() == 2; }));
    QCOMPARE(order, (QStringList{"second", "first"}));
  }

  void aDeadReceiverGetsNothing() {
    auto pool = makeCallPool();
    auto receiver = std::make_unique<QObject>();
    Latch latch;
    std::atomic<bool> finished = false;
    bool delivered = false;
    bgCall(
        *pool, receiver.get(),
        [&] {
          latch.wait();
          finished = true;
          return 1;
        },
        [&](Outcome<int>) { delivered = true; });
    // Destroyed while the work is held at the latch, so the outcome cannot have been delivered
    // before the receiver went.
    receiver.reset();
    latch.open();
    pool->waitForDone();
    QVERIFY(finished);
    // The pool is done by now, so an outcome queued for this thread would be delivered here;
    // without this step delivered could be false merely because no events had run.
    for (int i = 0; i < 5; ++i) QCoreApplication::sendPostedEvents();
    QVERIFY(!delivered);
  }

  void eightHeldCallsLeaveRoomForANinth() {
    auto pool = makeCallPool();
    QObject receiver;
    Latch latch;
    std::atomic<int> started = 0;
    // A plain int is enough here, as the callbacks run on the main thread, while started is raised
    // by the pool's threads and has to be atomic.
    int heldDone = 0;
    for (int i = 0; i < 8; ++i) {
      bgCall(
          *pool, &receiver,
          [&] {
            ++started;
            latch.wait();
          },
          [&](Outcome<Done>) { ++heldDone; });
    }
    // None of the eight can finish before the latch opens, so a count of 8 means that eight
    // threads are blocked at the same moment.
    QVERIFY(waitFor([&] { return started == 8; }));
    bool ninth = false;
    bgCall(
        *pool, &receiver, [] { return 9; }, [&](Outcome<int> o) { ninth = o.value() == 9; });
    QVERIFY(waitFor([&] { return ninth; }));
    // Still 0, which shows that the ninth call passed the held ones rather than following them.
    QCOMPARE(heldDone, 0);
    latch.open();
    QVERIFY(waitFor([&] { return heldDone == 8; }));
  }
};

QTEST_GUILESS_MAIN(BgCallTest)
#include "tst_bg_call.moc"

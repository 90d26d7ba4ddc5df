// The bounded lane: never more calls at once than its width, oldest first; calls of a context
// that went before their turn never start, and what a running one brings it is dropped.
#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "model/bounded_lane.h"
#include "model/error_text.h"

using namespace varnel::app::model;

namespace {

// Calls that block until the test lets them end, and what they saw.
class HeldCalls {
 public:
  // A call named `name`: it waits until released, then returns its name (or throws).
  std::function<QString()> call(const QString& name, bool fails = false) {
    return [this, name, fails] {
      {
        std::unique_lock guard(lock_);
        started_.append(name);
        ++running_;
        most_ = std::max(most_, running_);
        wake_.notify_all();
        wake_.wait(guard, [&] { return released_.contains(name); });
        --running_;
      }
      if (fails) throw std::runtime_error("kaputt");
      return name;
    };
  }
  void release(const QString& name) {
    std::lock_guard guard(lock_);
    released_.append(name);
    wake_.notify_all();
  }
  QStringList started() const {
    std::lock_guard guard(lock_);
    return started_;
  }
  int most() const {
    std::lock_guard guard(lock_);
    return most_;
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable wake_;
  QStringList started_;
  QStringList released_;
  int running_ = 0;
  int most_ = 0;
};

}  // namespace

class BoundedLaneTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    pool_ = makeLanePool(2);
    lane_ = std::make_unique<BoundedLane>(*pool_, 2);
    calls_ = std::make_unique<HeldCalls>();
    got_.clear();
  }
  void cleanup() {
    lane_.reset();
    for (const QString& name : calls_->started()) calls_->release(name);
    pool_->waitForDone();
  }

  void aFewAtATimeOldestFirst() {
    QObject context;
    for (int i = 0; i < 6; ++i) post(&context, QString::number(i));
    QTRY_VERIFY_WITH_TIMEOUT(calls_->started().size() >= 2, 10000);
    QCOMPARE(lane_->running(), 2);
    QCOMPARE(lane_->waiting(), 4);
    // Each end lets the next waiting call start.
    for (int i = 0; i < 6; ++i) {
      calls_->release(QString::number(i));
      QTRY_VERIFY_WITH_TIMEOUT(
          got_.size() == i + 1 && calls_->started().size() == std::min(i + 3, 6), 10000);
    }
    // The first two start together, in either order.
    QStringList started = calls_->started();
    std::sort(started.begin(), started.begin() + 2);
    QCOMPARE(started, (QStringList{"0", "1", "2", "3", "4", "5"}));
    QCOMPARE(got_, (QStringList{"0", "1", "2", "3", "4", "5"}));
    QCOMPARE(calls_->most(), 2);
    QCOMPARE(lane_->running(), 0);
    QCOMPARE(lane_->waiting(), 0);
  }

  // A context that goes takes its waiting calls along at once; its running ones keep their
  // place until they end, and what they bring is dropped.
  void aContextThatWentStartsNothingMore() {
    auto gone = std::make_unique<QObject>();
    QObject stays;
    post(gone.get(), "alt 1");
    post(gone.get(), "alt 2");
    post(gone.get(), "alt 3");
    post(&stays, "neu 1");
    post(gone.get(), "alt 4");
    post(&stays, "neu 2");
    QTRY_VERIFY_WITH_TIMEOUT(calls_->started().size() >= 2, 10000);
    gone.reset();
    QCOMPARE(lane_->waiting(), 2);
    QCOMPARE(lane_->running(), 2);
    calls_->release("alt 1");
    QTRY_VERIFY_WITH_TIMEOUT(calls_->started().size() >= 3, 10000);
    QCOMPARE(calls_->started().last(), QStringLiteral("neu 1"));
    calls_->release("alt 2");
    QTRY_VERIFY_WITH_TIMEOUT(calls_->started().size() >= 4, 10000);
    calls_->release("neu 1");
    calls_->release("neu 2");
    QTRY_VERIFY_WITH_TIMEOUT(lane_->running() == 0, 10000);
    QStringList started = calls_->started();
    std::sort(started.begin(), started.begin() + 2);
    QCOMPARE(started, (QStringList{"alt 1", "alt 2", "neu 1", "neu 2"}));
    got_.sort();
    QCOMPARE(got_, (QStringList{"neu 1", "neu 2"}));
    QCOMPARE(calls_->most(), 2);
  }

  void aFailureIsAnOutcome() {
    QObject context;
    QString error;
    lane_->post(&context, calls_->call("kaputt", true), [&](Outcome<QString> outcome) {
      error = outcome ? QString() : errorText(outcome.error());
    });
    calls_->release("kaputt");
    QTRY_VERIFY_WITH_TIMEOUT(!error.isEmpty(), 10000);
    QCOMPARE(lane_->running(), 0);
    lane_->post(nullptr, calls_->call("niemand"), [&](Outcome<QString>) { got_.append("?"); });
    QCOMPARE(lane_->waiting() + lane_->running(), 0);
  }

  // A lane that goes drops what its calls still bring.
  void aLaneThatWentHearsNothing() {
    QObject context;
    post(&context, "spät");
    QTRY_VERIFY_WITH_TIMEOUT(calls_->started().size() >= 1, 10000);
    lane_.reset();
    calls_->release("spät");
    pool_->waitForDone();
    QCoreApplication::sendPostedEvents();
    QVERIFY(got_.isEmpty());
  }

 private:
  void post(QObject* context, const QString& name) {
    lane_->post(context, calls_->call(name), [this](Outcome<QString> outcome) {
      got_.append(outcome ? outcome.value() : QStringLiteral("Fehler"));
    });
  }

  std::unique_ptr<QThreadPool> pool_;
  std::unique_ptr<BoundedLane> lane_;
  std::unique_ptr<HeldCalls> calls_;
  QStringList got_;
};

QTEST_GUILESS_MAIN(BoundedLaneTest)
#include "tst_bounded_lane.moc"

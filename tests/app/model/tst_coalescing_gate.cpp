// The coalescing gate alone, on a clock the script moves: which requests make a call due, which
// wait for the next one, which waiters each ended call serves, and when each call is launched.
#include <QTest>
#include <map>

#include "model/coalescing_gate.h"

using varnel::app::model::CoalescingGate;
using varnel::app::model::Millis;
using varnel::app::model::MonotonicClock;
using varnel::app::model::TimerHandle;
using varnel::app::model::TimerSource;

namespace {

// A clock the script sets, either way, and timers that fire when it passes their time.
class ScriptClock final : public MonotonicClock, public TimerSource {
 public:
  Millis now() const override { return now_; }
  TimerHandle schedule(Millis delay, QObject*, std::function<void()> callback) override {
    timers_.emplace(std::make_pair(now_ + delay, order_++), std::move(callback));
    return TimerHandle();
  }
  void set(Millis to) {
    while (!timers_.empty() && timers_.begin()->first.first <= to) {
      auto first = timers_.begin();
      now_ = std::max(now_, first->first.first);
      auto callback = std::move(first->second);
      timers_.erase(first);
      callback();
    }
    now_ = to;
  }
  int pending() const { return int(timers_.size()); }

 private:
  Millis now_{0};
  long order_ = 0;
  std::map<std::pair<Millis, long>, std::function<void()>> timers_;
};

// Runs a script of steps, separated by blanks, with a spacing of 1000 ms; returns the launches
// ("A@1000": key A at 1000 ms), or what went differently:
//   A1!     request on key A by waiter 1, which must tell the owner to start the key
//   A1      the same, which must not
//   A1u     an urgent request (u), with or without !
//   A*      the owner starts key A
//   A>1,2!  the call of A ends and serves waiters 1 and 2; the waiting call must be due now
//   A>      the call of A ends (or there was none) and serves nobody, nothing is due
//   @500    the clock is at 500 ms (timers due on the way fire)
//   #1      one timer is pending
QString run(const QString& script) {
  ScriptClock clock;
  QObject context;
  QStringList launches;
  CoalescingGate<int> gate(Millis(1000), clock, clock, &context, [&](const QString& key) {
    launches << QStringLiteral("%1@%2").arg(key).arg(clock.now().count());
  });
  for (const QString& step : script.split(u' ', Qt::SkipEmptyParts)) {
    if (step.startsWith(u'@')) {
      clock.set(Millis(step.mid(1).toLongLong()));
      continue;
    }
    if (step.startsWith(u'#')) {
      if (clock.pending() != step.mid(1).toInt()) {
        return QStringLiteral("%1: %2 timers").arg(step).arg(clock.pending());
      }
      continue;
    }
    const QString key = step.left(1);
    const bool mark = step.endsWith(u'!');
    const QString rest = step.mid(1, step.size() - 1 - (mark ? 1 : 0));
    if (rest == QStringLiteral("*")) {
      gate.start(key);
    } else if (rest.startsWith(u'>')) {
      const auto ended = gate.finish(key);
      QStringList served;
      for (const int waiter : ended.served) served << QString::number(waiter);
      if (served.join(u',') != rest.mid(1) || ended.nextDue != mark) {
        return QStringLiteral("%1: served %2, next %3")
            .arg(step, served.join(u','))
            .arg(ended.nextDue);
      }
    } else {
      const bool urgent = rest.endsWith(u'u');
      const int waiter = rest.left(rest.size() - (urgent ? 1 : 0)).toInt();
      if (gate.request(key, waiter, urgent) != mark) {
        return QStringLiteral("%1: asked to start: %2").arg(step).arg(!mark);
      }
    }
  }
  if (!gate.idle()) return QStringLiteral("calls left");
  return launches.join(u' ');
}

}  // namespace

class CoalescingGateTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void scripts_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("launches");
    QTest::newRow("an idle key's request makes a call due") << "A1! A* A>1"
                                                            << "A@0";
    QTest::newRow("requests before the launch share the call") << "A1! A2 A3 A* A>1,2,3"
                                                               << "A@0";
    QTest::newRow("requests during a call share the next one")
        << "A1! A* A2 A3 A4 @2000 A>1! A* A>2,3,4"
        << "A@0 A@2000";
    QTest::newRow("a request during the next call waits for a third")
        << "A1! A* A2 @2000 A>1! A* A3 A4 @4000 A>2! A* A>3,4"
        << "A@0 A@2000 A@4000";
    QTest::newRow("the next call takes requests until its launch")
        << "A1! A* A2 A>1! A* A3 @1000 A4 A>2,3! A* @2000 A>4"
        << "A@0 A@1000 A@2000";
    QTest::newRow("keys are apart") << "A1! B2! A* B* A3 B4 B>2! B* A>1! A* @1000 B>4 A>3"
                                    << "A@0 B@0 B@1000 A@1000";
    QTest::newRow("after the last call the key is idle again") << "A1! A* A>1 @1000 A2! A* A>2"
                                                               << "A@0 A@1000";
    QTest::newRow("an end without a call does nothing") << "A> A1! A* B> A>1"
                                                        << "A@0";
    QTest::newRow("a call that followed another waits out the spacing")
        << "A1! A* A2 @300 A>1! A* @999 #1 @1000 A>2"
        << "A@0 A@1000";
    QTest::newRow("a call soon after the last one waits too") << "A1! A* A>1 @10 A2! A* @1000 A>2"
                                                              << "A@0 A@1000";
    QTest::newRow("a call long after the last one does not wait") << "A1! A* A>1 @1500 A2! A* A>2"
                                                                  << "A@0 A@1500";
    QTest::newRow("keys wait apart") << "A1! A* A>1 @10 B2! B* A3! A* B>2 @1000 A>3"
                                     << "A@0 B@10 A@1000";
    QTest::newRow("a key started again while it waits has one timer")
        << "A1! A* A>1 @10 A2! A* A* A3 A* #1 @1000 A>2,3"
        << "A@0 A@1000";
    QTest::newRow("an urgent request soon after the last call does not wait")
        << "A1! A* A>1 @10 A2u! A* A>2"
        << "A@0 A@10";
    QTest::newRow("an urgent request does not wait") << "A1! A* A2 A>1! A* A3u! A* A>2,3 @2000"
                                                     << "A@0 A@0";
    QTest::newRow("an urgent request waiting behind a call does not wait either")
        << "A1! A* A2u A>1! A* A>2"
        << "A@0 A@0";
    // The timer armed for the call an urgent request then launched must not launch the next
    // background call before its own spacing.
    QTest::newRow("a timer left from a call launched early starts nothing early")
        << "A1! A* A>1 @200 A2! A* @300 A3u! A* A>2,3 @400 A4! A* @1000 #1 @1299 A5 @1300 A>4,5"
        << "A@0 A@300 A@1300";
    QTest::newRow("a clock set back waits the spacing at most")
        << "@5000 A1! A* A>1 @0 A2! A* @999 @1000 A>2"
        << "A@5000 A@1000";
  }
  void scripts() {
    QFETCH(QString, script);
    QFETCH(QString, launches);
    QCOMPARE(run(script), launches);
  }

  // A gate whose timer context is gone arms nothing: after shutdown no call starts late.
  void noTimerOutlivesItsContext() {
    ScriptClock clock;
    int launched = 0;
    auto context = std::make_unique<QObject>();
    CoalescingGate<int> gate(Millis(1000), clock, clock, context.get(),
                             [&](const QString&) { ++launched; });
    QVERIFY(gate.request(QStringLiteral("A"), 1));
    gate.start(QStringLiteral("A"));
    (void)gate.finish(QStringLiteral("A"));
    context.reset();
    QVERIFY(gate.request(QStringLiteral("A"), 2));
    gate.start(QStringLiteral("A"));
    QCOMPARE(clock.pending(), 0);
    QCOMPARE(launched, 1);
  }
};

QTEST_GUILESS_MAIN(CoalescingGateTest)
#include "tst_coalescing_gate.moc"

// The coalescing gate alone: which requests make a call due, which wait for the next one, which
// waiters each ended call serves, and how long a call that followed another waits.
#include <QTest>

#include "model/coalescing_gate.h"

using varnel::app::model::CoalescingGate;
using Millis = std::chrono::milliseconds;

namespace {

// Runs a script of steps, separated by blanks, with a spacing of 1000 ms, and returns what went
// differently:
//   A1!     request on key A by waiter 1, which must make a new call due
//   A1      the same, which must join the call due or the one waiting
//   A1u     an urgent request (u) joining a call
//   A^      the due call of A is launched now
//   A~300   the due call of A must still wait 300 ms now
//   A>1,2!  the call of A ends and serves waiters 1 and 2; the waiting call must be due now
//   A>      the call of A ends (or there was none) and serves nobody, nothing is due
//   @500    now is 500 ms
QString run(const QString& script) {
  CoalescingGate<int> gate(Millis(1000));
  Millis now(0);
  for (const QString& step : script.split(u' ', Qt::SkipEmptyParts)) {
    if (step.startsWith(u'@')) {
      now = Millis(step.mid(1).toLongLong());
      continue;
    }
    const QString key = step.left(1);
    const bool mark = step.endsWith(u'!');
    const QString rest = step.mid(1, step.size() - 1 - (mark ? 1 : 0));
    if (rest == QStringLiteral("^")) {
      gate.launch(key, now);
    } else if (rest.startsWith(u'~')) {
      const Millis wait = gate.delay(key, now);
      if (wait.count() != rest.mid(1).toLongLong()) {
        return QStringLiteral("%1: waits %2 ms").arg(step).arg(wait.count());
      }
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
        return QStringLiteral("%1: made a call due: %2").arg(step).arg(!mark);
      }
    }
  }
  return gate.idle() ? QString() : QStringLiteral("calls left");
}

}  // namespace

class CoalescingGateTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void scripts_data() {
    QTest::addColumn<QString>("script");
    QTest::newRow("an idle key's request makes a call due") << "A1! A~0 A^ A>1";
    QTest::newRow("requests before the launch share the call") << "A1! A2 A3 A^ A>1,2,3";
    QTest::newRow("requests during a call share the next one")
        << "A1! A^ A2 A3 A4 @2000 A>1! A^ A>2,3,4";
    QTest::newRow("a request during the next call waits for a third")
        << "A1! A^ A2 @2000 A>1! A^ A3 A4 @4000 A>2! A^ A>3,4";
    QTest::newRow("the next call takes requests until its launch")
        << "A1! A^ A2 A>1! A3 A^ A4 A>2,3! A^ A>4";
    QTest::newRow("keys are apart") << "A1! B2! A^ B^ A3 B4 B>2! B^ A>1! A^ B>4 A>3";
    QTest::newRow("after the last call the key is idle again") << "A1! A^ A>1 A2! A^ A>2";
    QTest::newRow("an end without a call does nothing") << "A> A1! A^ B> A>1";
    QTest::newRow("a call that followed another waits out the spacing")
        << "@0 A1! A^ A2 @300 A>1! A~700 @999 A~1 @1000 A~0 A^ A>2";
    QTest::newRow("a call soon after the last one waits too")
        << "@0 A1! A^ A>1 @10 A2! A~990 @1000 A~0 A^ A>2";
    QTest::newRow("a call long after the last one does not wait")
        << "@0 A1! A^ A>1 @1500 A2! A~0 A^ A>2";
    QTest::newRow("keys wait apart") << "@0 A1! A^ A>1 @10 B2! B~0 B^ A3! A~990 B>2 A^ A>3";
    QTest::newRow("an urgent request soon after the last call does not wait")
        << "@0 A1! A^ A>1 @10 A2u! A~0 A^ A>2";
    QTest::newRow("an urgent request does not wait") << "@0 A1! A^ A2 A>1! A~1000 A3u A~0 A^ A>2,3";
    QTest::newRow("an urgent request waiting behind a call does not wait either")
        << "@0 A1! A^ A2u A>1! A~0 A^ A>2";
    QTest::newRow("a clock set back waits the spacing at most")
        << "@5000 A1! A^ A2 A>1! @0 A~1000 A^ A>2";
  }
  void scripts() {
    QFETCH(QString, script);
    const QString faults = run(script);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
  }
};

QTEST_GUILESS_MAIN(CoalescingGateTest)
#include "tst_coalescing_gate.moc"

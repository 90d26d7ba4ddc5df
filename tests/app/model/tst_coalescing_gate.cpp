// The coalescing gate alone: which requests start a call, which wait for the next one, and
// which waiters each ended call serves.
#include <QTest>

#include "model/coalescing_gate.h"

using varnel::app::model::CoalescingGate;

namespace {

// Runs a script of steps, separated by blanks, and returns what went differently:
//   A1!   request on key A by waiter 1, which must make a new call due
//   A1    the same, which must join the call due or the one waiting
//   A^    the due call of A is launched
//   A>1,2!  the call of A ends and serves waiters 1 and 2; the waiting call must be due now
//   A>    the call of A ends (or there was none) and serves nobody, nothing is due
QString run(const QString& script) {
  CoalescingGate<int> gate;
  for (const QString& step : script.split(u' ', Qt::SkipEmptyParts)) {
    const QString key = step.left(1);
    const bool start = step.endsWith(u'!');
    const QString rest = step.mid(1, step.size() - 1 - (start ? 1 : 0));
    if (rest == QStringLiteral("^")) {
      gate.launch(key);
    } else if (rest.startsWith(u'>')) {
      const auto ended = gate.finish(key);
      QStringList served;
      for (const int waiter : ended.served) served << QString::number(waiter);
      if (served.join(u',') != rest.mid(1) || ended.nextDue != start) {
        return QStringLiteral("%1: served %2, next %3")
            .arg(step, served.join(u','))
            .arg(ended.nextDue);
      }
    } else if (gate.request(key, rest.toInt()) != start) {
      return QStringLiteral("%1: started %2").arg(step).arg(!start);
    }
  }
  return gate.idle() ? QString() : QStringLiteral("calls left in flight");
}

}  // namespace

class CoalescingGateTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void scripts_data() {
    QTest::addColumn<QString>("script");
    QTest::newRow("an idle key's request makes a call due") << "A1! A^ A>1";
    QTest::newRow("requests before the launch share the call") << "A1! A2 A3 A^ A>1,2,3";
    QTest::newRow("requests during a call share the next one") << "A1! A^ A2 A3 A4 A>1! A^ A>2,3,4";
    QTest::newRow("a request during the next call waits for a third")
        << "A1! A^ A2 A>1! A^ A3 A4 A>2! A^ A>3,4";
    QTest::newRow("the next call takes requests until its launch")
        << "A1! A^ A2 A>1! A3 A^ A4 A>2,3! A^ A>4";
    QTest::newRow("keys are apart") << "A1! B2! A^ B^ A3 B4 B>2! B^ A>1! A^ B>4 A>3";
    QTest::newRow("after the last call the key is idle again") << "A1! A^ A>1 A2! A^ A>2";
    QTest::newRow("an end without a call does nothing") << "A> A1! A^ B> A>1";
  }
  void scripts() {
    QFETCH(QString, script);
    const QString faults = run(script);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
  }
};

QTEST_GUILESS_MAIN(CoalescingGateTest)
#include "tst_coalescing_gate.moc"

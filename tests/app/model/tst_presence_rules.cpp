// The presence ranking and the scope's condensed presence.
#include <QTest>

#include "model/presence_rules.h"

using namespace varnel::app::model;

using Entries = QMap<QString, QString>;
using Keys = QList<QString>;
// The map needs its alias here, since the comma in QMap<QString, QString> would split the macro's
// argument. The declarations make the types known to QMetaType, through which the test columns
// carry their values.
Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(std::optional<QString>)

class PresenceRulesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The lowest rank among the keys that have an entry wins, and "offline" stands in when there is
  // none.
  void leastAvailable_data() {
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no account") << Keys{} << Entries{} << "offline";
    QTest::newRow("no entries") << Keys{"a", "b"} << Entries{} << "offline";
    QTest::newRow("online and away")
        << Keys{"a", "b"} << Entries{{"a", "online"}, {"b", "away"}} << "away";
    QTest::newRow("one offline wins")
        << Keys{"a", "b"} << Entries{{"a", "offline"}, {"b", "online"}} << "offline";
    // An unknown code has rank 0 and so beats online with rank 2. It is returned as it stands, not
    // turned into "offline".
    QTest::newRow("unknown code and online")
        << Keys{"a", "b"} << Entries{{"a", "busy"}, {"b", "online"}} << "busy";
    // "busy" and "offline" both rank 0, so the order of the keys decides.
    QTest::newRow("equal ranks keep the first")
        << Keys{"a", "b"} << Entries{{"a", "busy"}, {"b", "offline"}} << "busy";
    // Here a missing entry does not count as offline, otherwise the result would be "offline". The
    // shared status below treats it differently.
    QTest::newRow("missing entry skipped")
        << Keys{"a", "b"} << Entries{{"b", "online"}} << "online";
    QTest::newRow("entries outside the keys ignored")
        << Keys{"a"} << Entries{{"a", "online"}, {"z", "offline"}} << "online";
  }
  void leastAvailable() {
    QFETCH(Keys, keys);
    QFETCH(Entries, entries);
    QFETCH(QString, expected);
    QCOMPARE(leastAvailableStatus(keys, entries), expected);
  }

  // A shared status exists only if all keys agree, and a key without an entry takes part as
  // "offline". Thus online and none differ, while offline and none agree.
  void shared_data() {
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("all online") << Keys{"a", "b"} << Entries{{"a", "online"}, {"b", "online"}}
                                << std::optional<QString>("online");
    QTest::newRow("online and none")
        << Keys{"a", "b"} << Entries{{"a", "online"}} << std::optional<QString>();
    // With no keys there is nothing to agree on, so the result is empty despite the entry for "a".
    QTest::newRow("empty scope") << Keys{} << Entries{{"a", "online"}} << std::optional<QString>();
    QTest::newRow("none counts as offline")
        << Keys{"a", "b"} << Entries{{"a", "offline"}} << std::optional<QString>("offline");
    QTest::newRow("away and online")
        << Keys{"a", "b"} << Entries{{"a", "away"}, {"b", "online"}} << std::optional<QString>();
  }
  void shared() {
    QFETCH(Keys, keys);
    QFETCH(Entries, entries);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(sharedStatus(keys, entries), expected);
  }

  void ranks() {
    QCOMPARE(statusRank("online"), 2);
    QCOMPARE(statusRank("away"), 1);
    QCOMPARE(statusRank("offline"), 0);
    // The comparison is case-sensitive: "Online" is an unknown code and gets rank 0.
    QCOMPARE(statusRank("Online"), 0);
  }
};

QTEST_GUILESS_MAIN(PresenceRulesTest)
#include "tst_presence_rules.moc"

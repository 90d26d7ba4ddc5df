// The notices of new messages alone: list changes against the previous list, live messages, what
// a list asked for by a live event holds, and the table bounded by what the lists show.
#include <QTest>

#include "model/notice_table.h"
#include "seen_text.h"

using namespace varnel::app::model;
using varnel::app::bindings::FfiAccount;

namespace {

ListedSession session(int64_t id, const QString& name, std::optional<QString> time,
                      std::optional<QString> last = QStringLiteral("Hallo")) {
  ListedSession s;
  s.id = id;
  s.displayName = name;
  s.lastMessageAt = std::move(time);
  s.lastMessage = std::move(last);
  return s;
}

FfiAccount account(const QString& baseUrl, const QString& key, const QString& label) {
  FfiAccount a{};
  a.baseUrl = baseUrl;
  a.key = key;
  a.label = label;
  return a;
}

const QString kKeyA = QStringLiteral("https://A.example:8443/support#1");
const QString kKeyB = QStringLiteral("https://b.example#2");

LiveMessage customerMessage(const QString& account, int64_t id, const QString& time,
                            bool listed = false) {
  LiveMessage live;
  live.key = SessionKey(account, id);
  live.seen = {time, QStringLiteral("Hallo")};
  live.fromCustomer = true;
  live.listed = listed;
  return live;
}

// One list of account A that may raise notices, with sessions `ids`, each last written at `time`.
QList<LocalNotice> listA(SeenTable& seen, NoticeTable& table, const QList<int64_t>& ids,
                         const QString& time, const QSet<QString>& unlisted = {}) {
  QList<SessionRow> rows;
  for (const int64_t id : ids) rows.append({kKeyA, session(id, "Kunde", time)});
  return noticeList(seen, table, rows, {std::nullopt, {}, unlisted, {kKeyA}, {}});
}

}  // namespace

class NoticeTableTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void notificationBodyFallsBackWithoutText() {
    QCOMPARE(notificationBody(QStringLiteral("Hi")), QStringLiteral("Hi"));
    QCOMPARE(notificationBody(std::nullopt), QStringLiteral("Neue Nachricht"));
    QCOMPARE(notificationBody(QString()), QStringLiteral("Neue Nachricht"));
  }

  void listPollNotifiesChangedTimesOfKnownSessionsOnly() {
    const QList<FfiAccount> accounts = {
        account(QStringLiteral("https://A.example:8443/support"), kKeyA, QStringLiteral("Alpha")),
        account(QStringLiteral("https://b.example"), kKeyB, QString())};
    const QMap<QString, QString> previous = {
        {kKeyA + "#1", "10:00"},                // unchanged
        {kKeyA + "#2", "10:00"},                // changed -> notifies
        {kKeyA + "#3", "10:00"},                // emptied
        {kKeyA + "#4", "10:00"},                // open conversation
        {kKeyB + "#2", "09:00"},                // changed, account without label
        {kKeyA + "#9", "08:00"},                // left the list: forgotten
        {"https://gone.example#5#5", "07:00"},  // changed, account no longer stored
    };
    const QList<SessionRow> sessions = {
        {kKeyA, session(1, "Eins", "10:00")},
        {kKeyA, session(2, "Zwei", "10:05", std::nullopt)},
        {kKeyA, session(3, "Drei", std::nullopt)},
        {kKeyA, session(4, "Vier", "10:07")},
        {kKeyA, session(5, "Neu", "10:08")},  // not seen before
        {kKeyB, session(2, "Bea", "09:30", QStringLiteral("Danke"))},
        {"https://gone.example#5", session(5, "Fremd", "07:30")},
    };
    const ListPollOutcome outcome =
        listPollNotices(previous, sessions, std::pair(kKeyA, int64_t(4)), accounts);

    QCOMPARE(outcome.notices.size(), 3);
    QCOMPARE(outcome.notices[0],
             (LocalNotice{QStringLiteral("Alpha — Zwei"), QStringLiteral("Neue Nachricht"), 2,
                          QStringLiteral("a.example:8443")}));
    QCOMPARE(outcome.notices[1], (LocalNotice{QStringLiteral("Bea"), QStringLiteral("Danke"), 2,
                                              QStringLiteral("b.example")}));
    QCOMPARE(outcome.notices[2],
             (LocalNotice{QStringLiteral("Fremd"), QStringLiteral("Hallo"), 5, QString()}));
    QCOMPARE(seenTime(outcome.seen.value(kKeyA + "#3")), QString());
    QCOMPARE(seenTime(outcome.seen.value(kKeyA + "#5")), QStringLiteral("10:08"));
    QVERIFY(!outcome.seen.contains(kKeyA + "#9"));
    QCOMPARE(outcome.seen.size(), sessions.size());
  }

  // An account whose list failed keeps its times, so what changed meanwhile notifies once its
  // list loads again; the other accounts' vanished sessions are still forgotten.
  void failedAccountsKeepTheirTimes() {
    const QMap<QString, QString> previous = {{kKeyA + "#1", "10:00"}, {kKeyB + "#2", "09:00"}};
    const ListPollOutcome failed = listPollNotices(previous, {}, std::nullopt, {}, {kKeyA});
    QCOMPARE(failed.seen, (QMap<QString, QString>{{kKeyA + "#1", "10:00"}}));
    const ListPollOutcome back =
        listPollNotices(failed.seen, {{kKeyA, session(1, "Eins", "10:05")}}, std::nullopt, {});
    QCOMPARE(back.notices.size(), 1);
  }

  // Two messages within one second share the time: the new text notifies, the same one not.
  void aNewTextAtTheSameTimeNotifies() {
    ListedSession first = session(1, "Eins", "10:00");
    first.lastMessage = QStringLiteral("Erste");
    const ListPollOutcome before = listPollNotices({}, {{kKeyA, first}}, std::nullopt, {});
    QVERIFY(listPollNotices(before.seen, {{kKeyA, first}}, std::nullopt, {}).notices.isEmpty());
    ListedSession second = first;
    second.lastMessage = QStringLiteral("Zweite");
    const ListPollOutcome after = listPollNotices(before.seen, {{kKeyA, second}}, std::nullopt, {});
    QCOMPARE(after.notices.size(), 1);
    QCOMPARE(after.notices[0].body, QStringLiteral("Zweite"));
  }

  void firstListPollIsSilent() {
    const ListPollOutcome outcome =
        listPollNotices({}, {{kKeyB, session(1, "Eins", "10:00")}}, std::nullopt, {});
    QVERIFY(outcome.notices.isEmpty());
    QCOMPARE(outcome.seen.size(), 1);
  }

  // What counts as news against what was learnt of a session: `noted` entries (time|text, in
  // the order they were learnt), then the candidate.
  void notifiedSeen_data() {
    QTest::addColumn<QStringList>("noted");
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<bool>("news");
    QTest::newRow("nothing learnt yet") << QStringList{} << "10:00|a" << true;
    QTest::newRow("a later time") << QStringList{"10:00|a"} << "10:05|b" << true;
    QTest::newRow("an earlier time: a list answered before a newer one")
        << QStringList{"10:05|b"} << "10:00|a" << false;
    QTest::newRow("the same message") << QStringList{"10:00|a"} << "10:00|a" << false;
    QTest::newRow("another message of the same second")
        << QStringList{"10:00|a"} << "10:00|c" << true;
    QTest::newRow("both messages of one second, learnt in the other order")
        << QStringList{"10:00|c", "10:00|a"} << "10:00|c" << false;
    QTest::newRow("an older entry noted later changes nothing")
        << QStringList{"10:05|b", "10:00|a"} << "10:05|b" << false;
    QTest::newRow("a later time forgets the texts of the earlier one")
        << QStringList{"10:00|a", "10:05|b"} << "10:05|a" << true;
  }
  void notifiedSeen() {
    QFETCH(QStringList, noted);
    QFETCH(QString, candidate);
    QFETCH(bool, news);
    const auto entry = [](const QString& text) {
      return parseSeenEntry(seenEntry(text.section(u'|', 0, 0), text.section(u'|', 1)));
    };
    NotifiedSeen seen;
    for (const QString& text : noted) seen.note(entry(text));
    QCOMPARE(seen.isNews(entry(candidate)), news);
  }

  // Session 1 of account A through one notices table, step by step:
  //   "poll <status> <time> <text>"   a list that may raise notices shows it
  //   "relay <status> <time> <text>"  a list asked for by a live event shows it
  //   "left"                          a list of A shows only another session
  //   "live <sender> <time> <text>"   a live message of it (listed when the last list showed it)
  // The texts notified, and where its entry is then: among the listed ones, kept among A's
  // others, or none.
  void noticesAcrossListsAndLiveMessages_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("notified");
    QTest::addColumn<QString>("entry");

    QTest::newRow("a closed session's entry leaves the listed ones")
        << QStringList{"poll active 10:00 a", "poll active 10:05 b", "poll closed 10:05 b"}
        << QStringList{"b"} << "kept";
    QTest::newRow("closed and reopened by a later message")
        << QStringList{"poll active 10:00 a", "poll active 10:05 b", "poll closed 10:05 b",
                       "poll active 10:09 c", "poll active 10:09 c"}
        << QStringList{"b", "c"} << "listed";
    QTest::newRow("reopened by a live message, then listed")
        << QStringList{"poll active 10:00 a", "poll closed 10:00 a", "live customer 10:09 c",
                       "poll active 10:09 c", "poll closed 10:09 c", "poll closed 10:09 c"}
        << QStringList{"c"} << "kept";
    QTest::newRow("a live message after the closed list's answer was asked for")
        << QStringList{"poll active 10:00 a", "live customer 10:05 b", "poll closed 10:00 a",
                       "poll active 10:05 b"}
        << QStringList{"b"} << "listed";
    QTest::newRow("another message of the shown second")
        << QStringList{"poll active 10:00 a", "live customer 10:00 b", "poll closed 10:00 a",
                       "poll active 10:00 b"}
        << QStringList{"b"} << "listed";

    // A message notified once is never notified again.
    QTest::newRow("a repeated live message after a list showed the session closed")
        << QStringList{"poll active 10:00 a", "live customer 10:05 b", "poll closed 10:05 b",
                       "live customer 10:05 b"}
        << QStringList{"b"} << "kept";
    QTest::newRow("a list notifies and shows it closed, then its live message comes")
        << QStringList{"poll active 10:00 a", "poll closed 10:05 b", "live customer 10:05 b"}
        << QStringList{"b"} << "kept";
    QTest::newRow("a repeated live message after the session left the list")
        << QStringList{"poll active 10:00 a", "live customer 10:05 b", "left",
                       "live customer 10:05 b"}
        << QStringList{"b"} << "kept";
    // A session new to a list never notifies: back with the message notified before, or with
    // one that came while no list showed it.
    QTest::newRow("back in the list with the message notified before")
        << QStringList{"poll active 10:00 a", "live customer 10:05 b", "left",
                       "poll active 10:05 b", "poll active 10:05 b"}
        << QStringList{"b"} << "kept";
    QTest::newRow("back in the list with a message that came meanwhile")
        << QStringList{"poll active 10:00 a", "left", "poll active 10:09 c", "poll active 10:09 c"}
        << QStringList{} << "none";

    // Lists asked for by a live event raise nothing; the link tells who wrote.
    QTest::newRow("a colleague's reply, then the list its live event asked for")
        << QStringList{"poll active 10:00 a", "live agent 10:05 r", "relay active 10:05 r",
                       "poll active 10:05 r"}
        << QStringList{} << "listed";
    QTest::newRow("a colleague's reply a list for another event shows first")
        << QStringList{"poll active 10:00 a", "relay active 10:05 r", "live agent 10:05 r",
                       "poll active 10:05 r"}
        << QStringList{} << "listed";
    QTest::newRow("a colleague's reply learnt live, first shown by a list that may raise")
        << QStringList{"poll active 10:00 a", "live agent 10:05 r", "poll active 10:05 r"}
        << QStringList{} << "listed";
    QTest::newRow("a customer's message a list for another event shows first")
        << QStringList{"poll active 10:00 a", "relay active 10:05 c", "live customer 10:05 c",
                       "poll active 10:05 c"}
        << QStringList{"c"} << "listed";
    QTest::newRow("a message the link never brings: the next list that may raise")
        << QStringList{"poll active 10:00 a", "relay active 10:05 c", "relay active 10:05 c",
                       "poll active 10:05 c", "poll active 10:05 c"}
        << QStringList{"c"} << "listed";
    QTest::newRow("a later live message replaces the one held")
        << QStringList{"poll active 10:00 a", "relay active 10:05 b", "live customer 10:09 c",
                       "relay active 10:09 c", "poll active 10:09 c"}
        << QStringList{"c"} << "listed";
    QTest::newRow("what a list held goes with the session")
        << QStringList{"poll active 10:00 a", "relay active 10:05 b", "left", "poll active 10:05 b",
                       "poll active 10:05 b"}
        << QStringList{} << "none";
  }
  void noticesAcrossListsAndLiveMessages() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, notified);
    QFETCH(QString, entry);
    const SessionKey key(kKeyA, 1);
    const SessionRow other{kKeyA, session(2, "Zwei", "09:00")};
    SeenTable seen;
    NoticeTable table;
    QStringList bodies;
    bool listed = false;
    for (const QString& step : std::as_const(steps)) {
      const QStringList parts = step.split(u' ');
      if (parts[0] == u"live") {
        LiveMessage live{key, {parts[2], parts[3]}, parts[1] == u"customer", false, listed};
        if (table.live(live)) bodies.append(parts[3]);
        continue;
      }
      QList<SessionRow> rows{other};
      listed = parts[0] != u"left";
      if (listed) {
        SessionRow row{kKeyA, session(1, "Eins", parts[2], parts[3])};
        row.session.status = parts[1];
        rows.prepend(row);
      }
      const QStringList raising = parts[0] == u"relay" ? QStringList{} : QStringList{kKeyA};
      for (const LocalNotice& notice :
           noticeList(seen, table, rows, {std::nullopt, {}, {}, raising, {}})) {
        bodies.append(notice.body);
      }
    }
    QCOMPARE(bodies, notified);
    const QString where = table.containsListed(key) ? "listed"
                          : table.contains(key)     ? "kept"
                                                    : "none";
    QCOMPARE(where, entry);
  }

  // The open conversation's messages are learnt, never notified: a list that raises later does
  // not notify what the agent saw.
  void theOpenConversationIsLearntNotNotified() {
    NoticeTable table;
    SeenTable seen;
    QVERIFY(listA(seen, table, {1}, "10:00").isEmpty());
    LiveMessage live = customerMessage(kKeyA, 1, "10:05", true);
    live.open = true;
    QVERIFY(!table.live(live));
    QVERIFY(listA(seen, table, {1}, "10:05").isEmpty());
    live.open = false;
    QVERIFY(!table.live(live));  // repeated after the conversation was left
  }

  // In one list, the accounts whose new answer may raise notify, the others hold.
  void eachAccountRaisesOrHolds() {
    SeenTable seen;
    NoticeTable table;
    const auto rows = [](const QString& time) {
      return QList<SessionRow>{{kKeyA, session(1, "Eins", time)}, {kKeyB, session(1, "Bea", time)}};
    };
    QVERIFY(noticeList(seen, table, rows("10:00"), {std::nullopt, {}, {}, {kKeyA, kKeyB}, {}})
                .isEmpty());
    const QList<LocalNotice> raised =
        noticeList(seen, table, rows("10:05"), {std::nullopt, {}, {}, {kKeyB}, {}});
    QCOMPARE(raised.size(), 1);
    QCOMPARE(raised[0].title, QStringLiteral("Bea"));
    // A's change was held: A's next list that may raise notifies it.
    const QList<LocalNotice> released =
        noticeList(seen, table, rows("10:05"), {std::nullopt, {}, {}, {kKeyA, kKeyB}, {}});
    QCOMPARE(released.size(), 1);
    QCOMPARE(released[0].title, QStringLiteral("Eins"));
  }

  // The listed entries are those of the sessions the list shows; the sessions that left are
  // kept per account, the latest few.
  void theTableIsBoundedByWhatTheListShows() {
    NoticeTable table(10);
    SeenTable seen;
    QList<int64_t> all;
    for (int64_t id = 1; id <= 50; ++id) all.append(id);
    listA(seen, table, all, "10:00");
    QCOMPARE(listA(seen, table, all, "10:05").size(), 50);
    QCOMPARE(table.listedCount(), 50);

    QVERIFY(listA(seen, table, {1, 2, 3, 4, 5}, "10:05").isEmpty());
    QCOMPARE(table.listedCount(), 5);
    QCOMPARE(table.size(), 15);
    // Ten of the sessions that left are still known: a repeated live message of one of them
    // notifies nothing.
    QList<int64_t> kept;
    for (int64_t id = 6; id <= 50; ++id) {
      if (table.contains(SessionKey(kKeyA, id))) kept.append(id);
    }
    QCOMPARE(kept.size(), 10);
    QVERIFY(!table.live(customerMessage(kKeyA, kept.first(), "10:05")));
    QCOMPARE(table.size(), 15);

    // An account whose list failed keeps its entries until it lists again.
    QVERIFY(noticeList(seen, table, {{kKeyB, session(1, "Bea", "10:05")}},
                       {std::nullopt, {}, {kKeyA}, {kKeyB}, {}})
                .isEmpty());
    QCOMPARE(table.listedCount(), 5);
    // Sessions another account of the server listed first stay listed too.
    const auto hiddenTwo = [](const SessionKey& key) {
      return key.account == kKeyA && key.id == 2;
    };
    noticeList(seen, table, {{kKeyB, session(1, "Bea", "10:05")}},
               {std::nullopt, {}, {}, {kKeyB}, hiddenTwo});
    QVERIFY(table.containsListed(SessionKey(kKeyA, 2)));
    QCOMPARE(table.listedCount(), 1);
  }

  // Live messages of sessions no list shows are kept per account, the latest `keptPerAccount`
  // touched: within them a repeat is not notified again; beyond, the oldest is forgotten.
  void theUnlistedOnesAreTheLatestPerAccount() {
    NoticeTable table(3);
    for (int64_t id = 1; id <= 5; ++id) QVERIFY(table.live(customerMessage(kKeyA, id, "10:00")));
    QVERIFY(table.live(customerMessage(kKeyB, 1, "10:00")));
    QCOMPARE(table.size(), 4);
    QCOMPARE(table.listedCount(), 0);
    // Touching 3 keeps it: 4 is now the oldest.
    QVERIFY(!table.live(customerMessage(kKeyA, 3, "10:00")));
    QVERIFY(table.live(customerMessage(kKeyA, 6, "10:00")));
    QVERIFY(!table.contains(SessionKey(kKeyA, 4)));
    QVERIFY(table.contains(SessionKey(kKeyA, 3)));
    QVERIFY(table.contains(SessionKey(kKeyB, 1)));
    // A listed session's live message goes with the listed ones.
    QVERIFY(table.live(customerMessage(kKeyA, 7, "10:00", true)));
    QVERIFY(table.containsListed(SessionKey(kKeyA, 7)));
    QCOMPARE(table.size(), 5);
  }

  // A signed-out account leaves nothing in the table.
  void aSignedOutAccountLeavesNothing() {
    NoticeTable table;
    SeenTable seen;
    listA(seen, table, {1, 2}, "10:00");
    listA(seen, table, {1, 2}, "10:05");
    QVERIFY(table.live(customerMessage(kKeyA, 9, "10:05")));
    QVERIFY(table.live(customerMessage(kKeyB, 1, "10:05")));
    QCOMPARE(table.size(), 4);
    table.dropAccount(kKeyA);
    QCOMPARE(table.size(), 1);
    QCOMPARE(table.listedCount(), 0);
    QVERIFY(table.contains(SessionKey(kKeyB, 1)));
  }
};

QTEST_GUILESS_MAIN(NoticeTableTest)
#include "tst_notice_table.moc"

// The polling rules alone: due accounts of a tick, backoff, new messages, list-poll notices.
#include <QTest>

#include "model/poll_rules.h"
#include "seen_text.h"

using namespace varnel::app::model;
using varnel::app::bindings::FfiAccount;
using varnel::app::bindings::FfiMessage;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<LinkState>)

namespace {

FfiMessage message(int64_t id) {
  FfiMessage m{};
  m.id = id;
  m.senderType = QStringLiteral("customer");
  return m;
}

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

}  // namespace

class PollRulesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // One candidate at a time: whether a tick `sinceLast` after its last poll finds it due.
  void dueTable_data() {
    QTest::addColumn<std::optional<LinkState>>("state");
    QTest::addColumn<bool>("chatOpen");
    QTest::addColumn<bool>("inScope");
    QTest::addColumn<double>("factor");    // 0: no entry
    QTest::addColumn<int>("sinceLastMs");  // -1: never polled; below: the clock went back
    QTest::addColumn<bool>("due");

    const auto polling = std::optional(LinkState::polling);
    QTest::newRow("never polled") << polling << false << false << 0.0 << -1 << true;
    QTest::newRow("chat open, 4.9 s") << polling << true << true << 0.0 << 4900 << false;
    QTest::newRow("chat open, 5 s") << polling << true << true << 0.0 << 5000 << true;
    QTest::newRow("chat open outside scope, 5 s")
        << polling << true << false << 0.0 << 5000 << true;
    QTest::newRow("in scope, 19.9 s") << polling << false << true << 0.0 << 19900 << false;
    QTest::newRow("in scope, 20 s") << polling << false << true << 0.0 << 20000 << true;
    QTest::newRow("outside scope, 59.9 s") << polling << false << false << 0.0 << 59900 << false;
    QTest::newRow("outside scope, 60 s") << polling << false << false << 0.0 << 60000 << true;
    QTest::newRow("factor 2, 9.9 s") << polling << true << true << 2.0 << 9900 << false;
    QTest::newRow("factor 2, 10 s") << polling << true << true << 2.0 << 10000 << true;
    QTest::newRow("factor 12, in scope, 239 s")
        << polling << false << true << 12.0 << 239000 << false;
    QTest::newRow("factor 12, in scope, 240 s")
        << polling << false << true << 12.0 << 240000 << true;
    QTest::newRow("unreachable is polled")
        << std::optional(LinkState::unreachable) << false << true << 0.0 << -1 << true;
    QTest::newRow("down is not polled")
        << std::optional(LinkState::down) << true << true << 0.0 << -1 << false;
    QTest::newRow("up is not polled")
        << std::optional(LinkState::up) << false << true << 0.0 << -1 << false;
    QTest::newRow("connecting is not polled")
        << std::optional(LinkState::connecting) << false << true << 0.0 << -1 << false;
    QTest::newRow("no link") << std::optional<LinkState>() << false << true << 0.0 << -1 << false;
    // A clock set back puts the last poll in the future: due now, not an hour from now.
    QTest::newRow("clock went back an hour") << polling << false << true << 0.0 << -3600000 << true;
  }
  void dueTable() {
    QFETCH(std::optional<LinkState>, state);
    QFETCH(bool, chatOpen);
    QFETCH(bool, inScope);
    QFETCH(double, factor);
    QFETCH(int, sinceLastMs);
    QFETCH(bool, due);

    const Millis now{1000000};
    PollCandidate candidate{QStringLiteral("k"), state,       inScope, chatOpen,
                            std::nullopt,        std::nullopt};
    if (factor > 0) candidate.factor = factor;
    if (sinceLastMs != -1) candidate.last = now - Millis(sinceLastMs);
    const PollPlan plan = planPoll({candidate}, now);
    QCOMPARE(plan.due.size(), due ? 1 : 0);
    QCOMPARE(plan.conversationPolls.size(), due && chatOpen ? 1 : 0);
    QCOMPARE(plan.listDue, due && inScope);
    QCOMPARE(anyPolled({candidate}), state && pollsInstead(*state));
  }

  // Several due accounts of the scope reload the list once; order follows the candidates.
  void oneListReloadForAllDueAccounts() {
    const Millis now{500000};
    const QList<PollCandidate> candidates = {
        {QStringLiteral("a"), LinkState::polling, true, true, std::nullopt, std::nullopt},
        {QStringLiteral("b"), LinkState::unreachable, true, false, std::nullopt, std::nullopt},
        {QStringLiteral("c"), LinkState::polling, false, false, std::nullopt, std::nullopt},
        {QStringLiteral("d"), LinkState::up, true, false, std::nullopt, std::nullopt},
    };
    const PollPlan plan = planPoll(candidates, now);
    QCOMPARE(plan.due, (QList<QString>{"a", "b", "c"}));
    QCOMPARE(plan.conversationPolls, QList<QString>{"a"});
    QVERIFY(plan.listDue);
  }

  void backoffRunsTwoFourEightTwelveTwelve() {
    std::optional<double> factor;
    QList<double> seen;
    for (int i = 0; i < 5; ++i) {
      factor = raisedBackoff(factor);
      seen.append(*factor);
    }
    QCOMPARE(seen, (QList<double>{2, 4, 8, 12, 12}));
    QCOMPARE(raisedBackoff(1.0), 2.0);
    QCOMPARE(pollInterval(true, true, 12.0), Millis(60000));
  }

  void highestMessageIdKeepsTheFloor() {
    QCOMPARE(highestMessageId({message(3), message(9), message(4)}), int64_t(9));
    QCOMPARE(highestMessageId({message(3)}, 7), int64_t(7));
    QCOMPARE(highestMessageId({}, 7), int64_t(7));
  }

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

  // What counts as news against what was notified of a session: `noted` entries (time|text,
  // in the order they were notified), then the candidate.
  void notifiedSeen_data() {
    QTest::addColumn<QStringList>("noted");
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<bool>("news");
    QTest::newRow("nothing notified yet") << QStringList{} << "10:00|a" << true;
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

  // Session 1 of account A through lists ("list <status> <time> <text>") and live customer
  // messages ("live <time> <text>"), one notices table throughout: the texts notified, and the
  // entries left. A closed session's entry goes once a list shows all it holds.
  void noticesAcrossListsAndLiveMessages_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("notified");
    QTest::addColumn<int>("entries");
    QTest::newRow("a closed session keeps no entry")
        << QStringList{"list active 10:00 a", "list active 10:05 b", "list closed 10:05 b"}
        << QStringList{"b"} << 0;
    QTest::newRow("closed and reopened by a later message")
        << QStringList{"list active 10:00 a", "list active 10:05 b", "list closed 10:05 b",
                       "list active 10:09 c", "list active 10:09 c"}
        << QStringList{"b", "c"} << 1;
    QTest::newRow("reopened by a live message, then listed")
        << QStringList{"list active 10:00 a", "list closed 10:00 a", "live 10:09 c",
                       "list active 10:09 c", "list closed 10:09 c", "list closed 10:09 c"}
        << QStringList{"c"} << 0;
    QTest::newRow("a live message after the closed list's answer was asked for")
        << QStringList{"list active 10:00 a", "live 10:05 b", "list closed 10:00 a",
                       "list active 10:05 b"}
        << QStringList{"b"} << 1;
    QTest::newRow("another message of the shown second")
        << QStringList{"list active 10:00 a", "live 10:00 b", "list closed 10:00 a",
                       "list active 10:00 b"}
        << QStringList{"b"} << 1;
  }
  void noticesAcrossListsAndLiveMessages() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, notified);
    QFETCH(int, entries);
    SeenTable seen;
    NotifiedTable table;
    QStringList bodies;
    for (const QString& step : std::as_const(steps)) {
      const QStringList parts = step.split(u' ');
      if (parts[0] == u"live") {
        if (liveMessageNotifies(table, SessionKey(kKeyA, 1), SeenMessage{parts[1], parts[2]})) {
          bodies.append(parts[2]);
        }
        continue;
      }
      SessionRow row{kKeyA, session(1, "Eins", parts[2], parts[3])};
      row.session.status = parts[1];
      for (const LocalNotice& notice : noticeList(seen, table, {row}, std::nullopt, {}, {})) {
        bodies.append(notice.body);
      }
    }
    QCOMPARE(bodies, notified);
    QCOMPARE(table.size(), entries);
  }

  void firstListPollIsSilent() {
    const ListPollOutcome outcome =
        listPollNotices({}, {{kKeyB, session(1, "Eins", "10:00")}}, std::nullopt, {});
    QVERIFY(outcome.notices.isEmpty());
    QCOMPARE(outcome.seen.size(), 1);
  }
};

QTEST_GUILESS_MAIN(PollRulesTest)
#include "tst_poll_rules.moc"

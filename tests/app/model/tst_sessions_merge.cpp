// The pure rules of the session list: merge per server, queue sum, order, saturation, backoff.
#include <QTest>
#include <limits>

#include "model/keys.h"
#include "model/list_update.h"
#include "model/session_merge.h"
#include "session_samples.h"

using namespace varnel::app::model;
using varnel::app::bindings::FfiSession;
using varnel::app::bindings::FfiSessionList;
using varnel::app::bindings::FfiStats;
using varnel::testing::session;
namespace model = varnel::app::model;

namespace {

const QString kA = QStringLiteral("https://a.example");
const QString kB = QStringLiteral("https://b.example");

// Builds one account's answer through AccountSessions::of, so the tests merge rows prepared the
// same way as in repeatedTextsAreShared. The key names the account and the base its server;
// answers with the same base count as one server.
AccountSessions answer(const QString& key, const QString& base, QList<FfiSession> sessions,
                       int64_t queue = 0) {
  return AccountSessions::of(key, base, FfiSessionList{std::move(sessions), queue});
}

// "key:id" per row, in list order.
QStringList order(const QList<SessionRow>& rows) {
  QStringList out;
  for (const auto& row : rows) out.append(row.accountKey + ':' + QString::number(row.session.id));
  return out;
}

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

}  // namespace

// QFETCH and addColumn need these list types known to Qt's meta-type system, and the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(QList<AccountSessions>)
Q_DECLARE_METATYPE(QList<FfiSession>)

class SessionsMergeTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void merge_data() {
    QTest::addColumn<QList<AccountSessions>>("answers");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<qint64>("queue");

    // Keys are the server address plus a number, so a1 < a2 < b1 as strings; the expected order of
    // ties relies on that.
    const QString a1 = kA + "#1", a2 = kA + "#2", b1 = kB + "#1";
    // Session 7 is in both answers and stays with a1, the first account, while 9 is listed under
    // a2, which alone received it. Both report a queue of 3 for the same server, so the result is
    // 3 and not 6.
    QTest::newRow("one server, two accounts: session 7 once, queue once")
        << QList{answer(a1, kA,
                        {session(7, "2024-05-01 10:00:00"), session(8, "2024-05-01 09:00:00")}, 3),
                 answer(a2, kA,
                        {session(9, "2024-05-01 11:00:00"), session(7, "2024-05-01 10:00:00")}, 3)}
        << QStringList{a2 + ":9", a1 + ":7", a1 + ":8"} << qint64(3);
    // Id and time are equal here, so account order alone decides which row comes first.
    QTest::newRow("same id on two servers: listed twice, queues summed")
        << QList{answer(a1, kA, {session(104, "2024-05-01 10:00:00")}, 2),
                 answer(b1, kB, {session(104, "2024-05-01 10:00:00")}, 5)}
        << QStringList{a1 + ":104", b1 + ":104"} << qint64(7);
    // Session 7 has the latest text. Sessions 2, 4 and 5 tie and keep account order, then the
    // order within the answer. An empty time ranks the same as a missing one, so 1, 3 and 6 follow
    // in that same order.
    QTest::newRow("absent and empty last; equal keys keep account, then server order")
        << QList{answer(a1, kA,
                        {session(1), session(2, "2024-01-01"), session(3, ""),
                         session(4, "2024-01-01")}),
                 answer(b1, kB, {session(5, "2024-01-01"), session(6), session(7, "2025")})}
        << QStringList{b1 + ":7", a1 + ":2", a1 + ":4", b1 + ":5", a1 + ":1", a1 + ":3", b1 + ":6"}
        << qint64(0);
    // U+FFE9 is one UTF-16 unit above the surrogates (0xD800..) of U+1F600, yet a smaller code
    // point: newest first puts the emoji first.
    QTest::newRow("a character above U+FFFF sorts by code point")
        << QList{answer(a1, kA,
                        {session(1, QStringLiteral("2024-\uFFE9")),
                         session(2, QStringLiteral("2024-\U0001F600"))})}
        << QStringList{a1 + ":2", a1 + ":1"} << qint64(0);
    // The exact sum kMax + 5 does not fit into 64 bits, so the result stays at kMax.
    QTest::newRow("queue sums saturate")
        << QList{answer(a1, kA, {}, kMax), answer(b1, kB, {}, 5)} << QStringList{} << qint64(kMax);
    QTest::newRow("nothing answered") << QList<AccountSessions>{} << QStringList{} << qint64(0);
  }
  void merge() {
    QFETCH(QList<AccountSessions>, answers);
    QFETCH(QStringList, rows);
    QFETCH(qint64, queue);
    const MergedSessions merged = mergeSessionLists(answers);
    QCOMPARE(order(merged.rows), rows);
    QCOMPARE(merged.queueCount, queue);
    // Every answer's session is found under an account that received it: of several, the first
    // in key order.
    for (const auto& a : answers) {
      // The repeated rows are included because a session left out of the visible list must still
      // lead to an account that can open it.
      for (const auto& row : a.rows + a.repeated) {
        const auto found = accountOf(merged.rows, merged.hidden, row.session.id);
        QVERIFY(found);
        // The account found may differ from the one being checked, but only for one that sorts no
        // later: a2's session 7 is found under a1.
        QVERIFY(sessionKey(*found, row.session.id) <= sessionKey(a.accountKey, row.session.id));
      }
    }
  }

  // An account's new answer put into the published list in place gives the rows a merge of the
  // new answers gives, where the comparison finds the order kept.
  void placingInPlaceMatchesAFreshMerge_data() {
    QTest::addColumn<QList<FfiSession>>("next");
    QTest::addColumn<bool>("orderKept");
    const QList<FfiSession> before = {session(1, "2024-05-01 12:00"),
                                      session(2, "2024-05-01 11:00"),
                                      session(3, "2024-05-01 10:00"), session(4)};
    QList<FfiSession> news = before;
    // The session stays third in the answer but now has the latest time. Its place in the merged
    // list has to come from the time, and a changed session does not count as breaking the order.
    news[2].lastMessageAt = QStringLiteral("2024-05-01 13:00");
    QTest::newRow("a session's new message moves it up") << news << true;
    news = before;
    // Session 9 stands before session 2 in the answer and has the same time, so the tie must be
    // settled by answer order.
    news.insert(1, session(9, "2024-05-01 11:00"));
    QTest::newRow("a new session, at a time another has") << news << true;
    news = before;
    news.removeAt(1);
    QTest::newRow("a session gone") << news << true;
    news = before;
    news[0].displayName = QStringLiteral("Neu");
    news.append(session(10, "2024-05-01 11:00"));
    // Index 3 is session 4, since session 10 was appended after it. The answer is now 1 (renamed),
    // 2, 3, 10.
    news.removeAt(3);
    QTest::newRow("renamed, added and gone at once") << news << true;
    QTest::newRow("nothing changed") << before << true;
    news = before;
    // Neither session changed, so nothing in their content explains the new order. The comparison
    // must report this, as placing the changed rows alone would leave the two where they were.
    std::swap(news[0], news[1]);
    QTest::newRow("two unchanged sessions swapped") << news << false;
  }
  void placingInPlaceMatchesAFreshMerge() {
    QFETCH(QList<FfiSession>, next);
    QFETCH(bool, orderKept);
    const QString a1 = kA + "#1", b1 = kB + "#1";
    const QStringList scope{a1, b1};
    // The other server also has a session 2 at the same time, so rows can be matched only by
    // account and id together, and the tie between the accounts must survive the update.
    const AccountSessions other =
        answer(b1, kB, {session(2, "2024-05-01 11:00"), session(5, "2024-05-01 10:30")});
    const AccountSessions first =
        answer(a1, kA,
               {session(1, "2024-05-01 12:00"), session(2, "2024-05-01 11:00"),
                session(3, "2024-05-01 10:00"), session(4)});
    RecordListModel<SessionRow> model(
        [](const SessionRow& row) { return RowId(row.accountKey, row.session.id); });
    model.setItems(mergeSessionLists({first, other}).rows);

    AccountSessions now = answer(a1, kA, next);
    // The old answer is read back from the published list by picking out a1's rows. The hidden
    // rows are empty because the two accounts are on different servers.
    const AnswerChanges changes = compareAnswers(answerRows(model.items(), {}, a1), now.rows);
    QCOMPARE(changes.orderKept, orderKept);
    if (!orderKept) return;
    // Placing is tried only after the comparison found the order kept; the swapped row has
    // returned above.
    placeAnswer(model, scope, now.rows, changes);
    const QList<SessionRow> merged = mergeSessionLists({now, other}).rows;
    // The keys are compared first so that a wrong order shows up readably; the full comparison
    // then also catches stale contents such as an old name.
    QCOMPARE(order(model.items()), order(merged));
    QCOMPARE(model.items(), merged);
  }

  void theRecordsStayAsAnswered() {
    FfiSession full = session(5, "2024-01-01", "Zoë & Co");
    full.lastMessage = QStringLiteral("<b>hi</b>");
    full.unreadCount = 3;
    const auto merged = mergeSessionLists({answer(kA + "#1", kA, {full})});
    // The merged record is compared with one converted directly. A copy is passed so that full
    // keeps its texts for the checks below.
    QCOMPARE(merged.rows.at(0).session.record(), ListedSession::of(FfiSession(full)).record());
    QCOMPARE(merged.rows.at(0).session.displayName, full.displayName);
    QCOMPARE(merged.rows.at(0).session.lastMessage, full.lastMessage);
    QCOMPARE(merged.rows.at(0).session.unreadCount, full.unreadCount);
  }

  void saturatingAdd_data() {
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<qint64>("sum");
    QTest::newRow("plain") << qint64(2) << qint64(3) << qint64(5);
    QTest::newRow("up") << qint64(kMax) << qint64(1) << qint64(kMax);
    QTest::newRow("down") << qint64(kMin) << qint64(-1) << qint64(kMin);
    // Negative values are added as they are and not clamped at zero: 5 + (-7) gives -2.
    QTest::newRow("negative server value") << qint64(5) << qint64(-7) << qint64(-2);
  }
  void saturatingAdd() {
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(qint64, sum);
    QCOMPARE(model::saturatingAdd(a, b), sum);
  }

  void statsCountEachServerOnce() {
    StatsSum none;
    // With nothing added there is no result at all, which differs from a sum of zeros.
    QVERIFY(!none.result());
    StatsSum sum;
    sum.add(kA, FfiStats{1, 2, 3});
    // The second answer for server A is ignored. The sums are 1 + kMax, held at kMax, then 2 + 1 =
    // 3 and 3 + 1 = 4.
    sum.add(kA, FfiStats{10, 20, 30});
    sum.add(kB, FfiStats{kMax, 1, 1});
    QCOMPARE(*sum.result(), (FfiStats{kMax, 3, 4}));
  }

  void backoffRunsTwoFourEightTwelve() {
    std::optional<double> factor;
    QList<double> seen;
    // Each result is fed back in, starting from no factor. Doubling 8 would give 16, but the value
    // is capped at 12 and stays there.
    for (int i = 0; i < 5; ++i) seen.append(*(factor = raisedBackoff(factor)));
    QCOMPARE(seen, (QList<double>{2, 4, 8, 12, 12}));
    // A factor of 1.0, the value after a successful request, rises to 2 just as a missing one
    // does.
    QCOMPARE(raisedBackoff(1.0), 2.0);
  }

  // Equal texts of one answer end up as one shared copy; every row keeps its texts.
  void repeatedTextsAreShared() {
    // fromLatin1 builds a new string on each call, so the copies are separate at first and any
    // sharing found later was brought about by AccountSessions::of.
    const auto own = [](const char* text) { return QString::fromLatin1(text); };
    FfiSessionList list;
    for (int64_t id = 1; id <= 3; ++id) {
      FfiSession s = session(id, "2024-05-01 10:00:00");
      s.status = own("active");
      list.sessions.append(s);
    }
    list.sessions[2].status = own("closed");

    const AccountSessions answer = AccountSessions::of(kA + "#1", kA, std::move(list));
    const auto& s = answer.rows;
    QCOMPARE(s.size(), 3);
    QCOMPARE(s[2].session.status, QStringLiteral("closed"));
    QVERIFY(s[1].session.status.isSharedWith(s[0].session.status));
    // Sharing must follow equal content: "closed" may not end up pointing at the text of "active".
    QVERIFY(!s[2].session.status.isSharedWith(s[0].session.status));
    QVERIFY(s[1].session.lastMessageAt->isSharedWith(*s[0].session.lastMessageAt));
  }
};

QTEST_GUILESS_MAIN(SessionsMergeTest)
#include "tst_sessions_merge.moc"

// Pure rules of the session model: keys, server host, stored-text check, link states, the list
// model that updates rows by id, and the wording of network errors.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "bindings/errors.h"
#include "model/account_rules.h"
#include "model/error_text.h"
#include "model/keys.h"
#include "model/link_state.h"
#include "model/list_model.h"

using namespace varnel::app::model;

namespace {

// The id says which row it is and the text is what it shows. The default equality compares both,
// which the check of whole item lists relies on.
struct Row {
  int id;
  QString text;
  bool operator==(const Row&) const = default;
};

// The first function gives the id by which rows are matched, the second the text to display. A
// QObject can be neither copied nor moved, so the model has to be returned directly as a
// temporary, which the caller's variable then becomes.
RecordListModel<Row> makeList() {
  return RecordListModel<Row>([](const Row& r) { return QString::number(r.id); },
                              [](const Row& r) { return r.text; });
}

// Reads through index() and data() with the default display role, as a view would, and not from
// the stored items.
QStringList texts(const RecordListModel<Row>& list) {
  QStringList out;
  for (int i = 0; i < list.rowCount(); ++i) out.append(list.index(i).data().toString());
  return out;
}

}  // namespace

// Most tests here are tables of input and expected result for functions without state. The list
// model tests instead watch the signals, because a view depends on those as much as on the final
// rows.
class RulesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The HTTP client's failure texts (libcurl's, as the core passes them on) in German; what has
  // no wording keeps its technical text.
  void networkErrorWording_data() {
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("shown");
    const QString p = QStringLiteral("Netzwerkfehler: ");
    // The host and port in the German sentence are taken out of the technical text, and the prefix
    // stays in front.
    QTest::newRow("refused") << p + "Failed to connect to 127.0.0.1 port 18480 after 0 ms: "
                                    "Couldn't connect to server"
                             << p + "Die Verbindung zu 127.0.0.1 (Port 18480) wurde abgelehnt – "
                                    "der Server ist nicht erreichbar.";
    QTest::newRow("refused, older wording")
        << p + "Failed to connect to a.example port 443: Connection refused"
        << p + "Die Verbindung zu a.example (Port 443) wurde abgelehnt – der Server ist nicht "
               "erreichbar.";
    QTest::newRow("host not found") << p + "Could not resolve host: support.invalid"
                                    << p + "Der Servername „support.invalid“ wurde nicht gefunden.";
    QTest::newRow("operation time-out")
        << p + "Operation timed out after 30001 milliseconds with 0 bytes received"
        << p + "Zeitüberschreitung – der Server hat nicht rechtzeitig geantwortet.";
    // This text also begins with "Failed to connect to", so the time-out has to be recognised
    // ahead of the refusal.
    QTest::newRow("connect time-out")
        << p + "Failed to connect to 10.0.0.1 port 443 after 10002 ms: Timeout was reached"
        << p + "Zeitüberschreitung – der Server hat nicht rechtzeitig geantwortet.";
    QTest::newRow("certificate")
        << p + "SSL certificate problem: self-signed certificate"
        << p + "Sichere Verbindung abgelehnt: Das Zertifikat des Servers wird nicht anerkannt.";
    QTest::newRow("host name mismatch")
        << p + "SSL: no alternative certificate subject name matches target host name 'a.example'"
        << p + "Sichere Verbindung abgelehnt: Das Zertifikat des Servers wird nicht anerkannt.";
    QTest::newRow("handshake")
        << p + "OpenSSL/3.0.15: error:0A000410:SSL routines::sslv3 alert handshake failure"
        << p + "Die sichere Verbindung (TLS) wurde abgelehnt.";
    QTest::newRow("reset") << p + "Recv failure: Connection reset by peer"
                           << p + "Die Verbindung wurde vom Server unterbrochen.";
    // "OpenSSL" and "SSL_read" appear here as well, yet the reset is what gets reported, not a TLS
    // refusal.
    QTest::newRow("reset while reading a file")
        << p + "Datei lesen: OpenSSL SSL_read: Connection reset by peer, errno 104"
        << p + "Die Verbindung wurde vom Server unterbrochen.";
    QTest::newRow("empty reply") << p + "Empty reply from server"
                                 << p + "Der Server hat die Verbindung ohne Antwort geschlossen.";
    QTest::newRow("no wording") << p + "zu viele Weiterleitungen" << p + "zu viele Weiterleitungen";
    // "ssl" in a host name must not be enough for the TLS wording; the text stays as it is.
    QTest::newRow("a host named like TLS")
        << p + "https://ssl.example/files/1: Datei nicht speicherbar"
        << p + "https://ssl.example/files/1: Datei nicht speicherbar";
  }
  void networkErrorWording() {
    QFETCH(QString, detail);
    QFETCH(QString, shown);
    using varnel::app::bindings::FfiApiError;
    const CallError network = FfiApiError(FfiApiError::Kind::Network, detail);
    QCOMPARE(shownErrorText(network), shown);
    QCOMPARE(errorText(network), detail);  // log lines keep the technical text
  }
  // The same detail in a server error or in an OtherError passes through unchanged, because the
  // wording depends on the kind of error and not on the text alone.
  void onlyNetworkErrorsAreWorded() {
    using varnel::app::bindings::FfiApiError;
    const QString detail = QStringLiteral("Connection refused");
    QCOMPARE(shownErrorText(CallError(FfiApiError(FfiApiError::Kind::Server, detail))), detail);
    QCOMPARE(shownErrorText(CallError(OtherError{detail})), detail);
  }

  void keys() {
    // A session key appends the session id to the account key, while an article key appends its id
    // to the bare base URL.
    QCOMPARE(sessionKey("https://a.example#1", 104), QStringLiteral("https://a.example#1#104"));
    QCOMPARE(articleKey("https://a.example", 11), QStringLiteral("https://a.example#11"));
    QVERIFY(keyNamesId("https://a.example#1#104", 104));
    // The id must match the whole last part of the key. "1104" ends in "104" and "104" ends in
    // "4", but neither counts as a match.
    QVERIFY(!keyNamesId("https://a.example#1#1104", 104));
    QVERIFY(!keyNamesId("https://a.example#1#104", 4));
  }

  // The result is in lower case, without scheme and path but with the port.
  void serverHost_data() {
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<QString>("host");
    QTest::newRow("https with path") << "https://Support.Example.de/api/"
                                     << "support.example.de";
    QTest::newRow("port kept") << "http://127.0.0.1:8443"
                               << "127.0.0.1:8443";
    QTest::newRow("no scheme") << "host.example/x"
                               << "host.example";
    // After the scheme only "/" is left, with no host in front of it. The result is that slash and
    // not an empty text.
    QTest::newRow("only slashes") << "https:///"
                                  << "/";
    // Only the scheme at the start is removed. The second one belongs to the path and goes with
    // it.
    QTest::newRow("scheme inside") << "https://a.example/http://b"
                                   << "a.example";
  }
  void serverHost() {
    QFETCH(QString, baseUrl);
    QFETCH(QString, host);
    // The full name is needed because the test method of the same name hides the free function
    // inside the class.
    QCOMPARE(varnel::app::model::serverHost(baseUrl), host);
  }

  // Only blank text and the two forms of an empty account list count as empty. Text that cannot be
  // parsed does not, and neither does a bare "{}", which has no account list.
  void emptyStoreText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("empty");
    QTest::newRow("absent") << "" << true;
    QTest::newRow("blank") << "  \n" << true;
    QTest::newRow("empty object form") << "{\"accounts\":[],\"active\":null}" << true;
    QTest::newRow("empty positional form") << "[[]]" << true;
    QTest::newRow("accounts") << "{\"accounts\":[{\"base_url\":\"x\"}]}" << false;
    QTest::newRow("not json") << "{kaputt" << false;
    QTest::newRow("failure text") << "{}" << false;
  }
  void emptyStoreText() {
    QFETCH(QString, text);
    QFETCH(bool, empty);
    QCOMPARE(isEmptyStoreText(text), empty);
  }

  // The two questions overlap: polling counts as connected and polls, unreachable polls without
  // being connected, up is connected without polling, and down is neither.
  void linkStates() {
    QVERIFY(isConnected(LinkState::up) && isConnected(LinkState::polling));
    QVERIFY(!isConnected(LinkState::down) && !isConnected(LinkState::connecting) &&
            !isConnected(LinkState::unreachable));
    QVERIFY(pollsInstead(LinkState::polling) && pollsInstead(LinkState::unreachable));
    QVERIFY(!pollsInstead(LinkState::up) && !pollsInstead(LinkState::down));
    QCOMPARE(linkStateText(LinkState::unreachable), QStringLiteral("unreachable"));
  }

  void listRowsFollowIdsWithoutReset() {
    auto list = makeList();
    // The tester follows the model's signals and fails the test if they do not fit its rows.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.setItems({{1, "a"}, {2, "b"}, {3, "c"}});
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moves(&list, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&list, &QAbstractItemModel::dataChanged);

    // From 1, 2, 3 row 2 is removed, which leaves 1, 3. Row 3 then moves to the top, row 1 changes
    // its text from "a" to "A", and row 4 is added at the end. Each step accounts for one signal
    // below.
    list.setItems({{3, "c"}, {1, "A"}, {4, "d"}});
    QCOMPARE(texts(list), (QStringList{"c", "A", "d"}));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(removes.count(), 1);  // 2
    QCOMPARE(moves.count(), 1);    // 3 to the top
    QCOMPARE(changes.count(), 1);  // 1 renamed
    QCOMPARE(inserts.count(), 1);  // 4

    list.append({{5, "e"}, {6, "f"}});
    QCOMPARE(inserts.count(), 2);
    // rowsInserted carries the parent, the first and the last row. Two records appended to three
    // rows therefore arrive as one signal for rows 3 to 4.
    QCOMPARE(inserts.last().at(1).toInt(), 3);
    QCOMPARE(inserts.last().at(2).toInt(), 4);
    QCOMPARE(list.at(3).text, QStringLiteral("e"));
    // RecordRole hands out the whole record, not just its display text.
    QCOMPARE(list.index(4).data(RecordListModel<Row>::RecordRole).value<Row>().id, 6);
  }

  // With an id that occurs twice, rows cannot be matched by id. The model then resets once and
  // takes the list as given, keeping both rows.
  void repeatedIdsAreTakenOverWhole() {
    auto list = makeList();
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    list.setItems({{1, "a"}, {1, "a again"}});
    QCOMPARE(resets.count(), 1);
    QCOMPARE(texts(list), (QStringList{"a", "a again"}));
    list.setItems({});
    QCOMPARE(list.rowCount(), 0);
  }

  // Ids before and after an update, and the signals it takes: each run of rows that left is one
  // removal, each run of new rows one insert; beyond 64 runs of new rows, one reset. The rows end
  // up as asked either way; an update that changes nothing reports so and signals nothing.
  void listUpdatesByRuns_data() {
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<int>("removals");
    QTest::addColumn<int>("inserts");
    QTest::addColumn<int>("resets");
    QTest::addColumn<bool>("changed");

    QList<int> hundred;
    for (int id = 1; id <= 100; ++id) hundred.append(id * 2);
    QList<int> between = hundred;  // an odd id before each of the first 65 even ones
    // Goes from the back so that an insert does not shift the places still to come. At i = 64 it
    // puts 129 before 130, at i = 0 it puts 1 before 2.
    for (int i = 64; i >= 0; --i) between.insert(i, i * 2 + 1);
    QList<int> fewer = hundred;  // 2..20 and 102..200 gone
    // The back part goes first, since removing the front would shift it. Indexes 50 to 99 hold 102
    // to 200, indexes 0 to 9 hold 2 to 20, and 22 to 100 remain.
    fewer.remove(50, 50);
    fewer.remove(0, 10);

    QTest::newRow("the same ids: nothing") << hundred << hundred << 0 << 0 << 0 << false;
    QTest::newRow("two runs gone: two removals") << hundred << fewer << 2 << 0 << 0 << true;
    // 1, 3 and 5 stand next to each other, so they form one run although they are three rows.
    QTest::newRow("one run new at the top: one insert")
        << hundred << QList<int>{1, 3, 5} + hundred << 0 << 1 << 0 << true;
    // An even id that was there before separates each new odd one from the next. That makes 65
    // runs, one more than is still inserted piece by piece.
    QTest::newRow("65 runs new: one reset") << hundred << between << 0 << 0 << 1 << true;
  }

  void listUpdatesByRuns() {
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    // The text follows from the id alone, so a row that stays is equal before and after. That is
    // why no dataChanged is expected at the end.
    const auto rowsOf = [](const QList<int>& ids) {
      QList<Row> rows;
      for (int id : ids) rows.append({id, QString::number(id)});
      return rows;
    };
    auto list = makeList();
    list.setItems(rowsOf(before));
    // The tester and the spies are attached after the first fill, so they see only the update
    // under test.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy removals(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserts(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&list, &QAbstractItemModel::dataChanged);

    // QTEST compares with the named column of the current row; here it checks what setItems
    // returns, namely whether anything changed.
    QTEST(list.setItems(rowsOf(after)), "changed");
    QCOMPARE(list.items(), rowsOf(after));
    QTEST(int(removals.count()), "removals");
    QTEST(int(inserts.count()), "inserts");
    QTEST(int(resets.count()), "resets");
    QCOMPARE(changes.count(), 0);
  }
};

QTEST_GUILESS_MAIN(RulesTest)
#include "tst_rules.moc"

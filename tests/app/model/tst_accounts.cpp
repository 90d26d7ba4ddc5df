// Account store, migration, stored-text safety, resolved account, display scope and sign-out.
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include "fakes/model_test_environment.h"
#include "model/account_rules.h"
#include "model/session_model.h"
#include "model_probe.h"
#include "platform/keychain.h"

using namespace varnel::app::model;
using varnel::app::bindings::FfiAccount;
using varnel::app::bindings::FfiSession;
using varnel::app::platform::tokenItemName;
using namespace varnel::testing;
using namespace std::chrono_literals;

namespace {

// Drives a session model over fake settings, keychain, clients and clock, and checks both the
// stored account text and the state the model shows. The store tests write support.accounts first
// and then call bootstrap, which reads it. Tests that need connected accounts go through
// signInTwo, and state they cannot reach by a public call is set through SessionModelProbe. The
// environment is declared before the model in each scope, so it outlives the model that uses it.
const QString kA = QStringLiteral("https://a.example");
const QString kB = QStringLiteral("https://b.example");
// An account key is the base URL, '#' and the user id. The 1 and 2 must match the ids passed to
// storedAccount and profile, or tokens and records would belong to different accounts.
const QString kKeyA = kA + QStringLiteral("#1");
const QString kKeyB = kB + QStringLiteral("#2");

// Keeps the list's order, so comparing the result also checks the order of the accounts.
QStringList keysOf(const QList<FfiAccount>& accounts) {
  QStringList keys;
  for (const auto& account : accounts) keys.append(account.key);
  return keys;
}

// Two signed-in accounts, A restored last.
void signInTwo(ModelTestEnvironment& env, SessionModel& model) {
  env.settings.setValue("support.accounts", storeText({storedAccount(kA, 1, "a.example", "Anna"),
                                                       storedAccount(kB, 2, "b.example")},
                                                      kKeyA));
  env.keychain.set("tok-a", tokenItemName(kKeyA));
  env.keychain.set("tok-b", tokenItemName(kKeyB));
  // The profile answers are put in place before bootstrap, ahead of any call that could ask for
  // them.
  env.core.client(kA)->answer("me", profile(1, "anna"));
  env.core.client(kB)->answer("me", profile(2, "bernd"));
  model.bootstrap();
  SessionModelProbe::afterAuth(model, env.core.client(kB), kB, "tok-b");
  SessionModelProbe::afterAuth(model, env.core.client(kA), kA, "tok-a");
  env.settle();
  // Work scheduled for later becomes due only when the fake clock moves, so a second settle is
  // needed to finish it.
  env.clock.advance(5s);
  env.settle();
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table, and the slot of
// the same name then runs once per row. The class has no fields, so nothing carries over between
// slots.
class AccountsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The store is written back at every start; a text that did not change leaves the file alone,
  // one that did is written.
  void theStoreIsWrittenOnlyWhenItsTextChanges() {
    {
      ModelTestEnvironment fresh;
      SessionModel model(fresh.env());
      model.bootstrap();
      // A start without accounts must write nothing: contains also sees values still held in
      // memory, while the file check covers the disk.
      QVERIFY(model.accounts().isEmpty());
      QVERIFY(!fresh.settings.contains("support.accounts"));
      QVERIFY(!QFileInfo::exists(fresh.settings.fileName()));
    }
    ModelTestEnvironment env;
    env.settings.setValue(
        "support.accounts",
        storeText({storedAccount(kA, 1, "a.example"), storedAccount(kB, 2, "b.example")}, kKeyA));
    {
      SessionModel first(env.env());
      first.bootstrap();  // the store's own rendering of the text
    }
    // Flushes pending changes before the file time is set back; a delayed write would otherwise
    // replace that time and look like a rewrite by the second model.
    env.settings.sync();
    const QString file = env.settings.fileName();
    // Far enough in the past that any rewrite shows, however coarse the file system's timestamps
    // are.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    // ReadWrite keeps the file's contents. A failing QVERIFY in here leaves only the lambda; the
    // test is marked as failed but its remaining lines still run.
    const auto setOld = [&] {
      QFile f(file);
      QVERIFY(f.open(QIODevice::ReadWrite));
      QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    };
    setOld();
    SessionModel model(env.env());
    model.bootstrap();
    QCOMPARE(QFileInfo(file).lastModified().toUTC(), old);

    env.keychain.set("tok-b", tokenItemName(kKeyB));  // the active account has none: B is taken
    model.bootstrap();
    // No sync is called in between, so the new text must have reached the file by the time
    // bootstrap returns.
    QVERIFY(QFileInfo(file).lastModified().toUTC() != old);
    QSettings written(file, QSettings::IniFormat);
    QVERIFY(written.value("support.accounts")
                .toString()
                .contains(QStringLiteral("\"active\":\"") + kKeyB));
  }

  // Reading the text yields no accounts, but bootstrap must not save that empty result. Only the
  // save after a later sign-in may replace the text, and then a copy has to be kept.
  void anUnreadableStoredTextIsNeverLost() {
    ModelTestEnvironment env;
    // The second member's user id is text: the core reads the whole list as empty.
    const QString original = QStringLiteral(
        "{\"accounts\":[{\"base_url\":\"https://a.example\",\"user_id\":1,"
        "\"label\":\"a.example\"},{\"base_url\":\"https://b.example\","
        "\"user_id\":\"x\",\"label\":\"b.example\"}],"
        "\"active\":\"https://a.example#1\"}");
    env.settings.setValue("support.accounts", original);
    SessionModel model(env.env());
    model.bootstrap();
    QVERIFY(model.accounts().isEmpty());
    // Writing the empty list back here would lose the intact first account together with the
    // broken second one.
    QCOMPARE(env.settings.value("support.accounts").toString(), original);
    QCOMPARE(env.logLines.size(), 1);

    // A new sign-in saves the store; the old text stays recoverable.
    env.core.client(kB)->answer("me", profile(2, "bernd"));
    SessionModelProbe::afterAuth(model, env.core.client(kB), kB, "tok-b");
    env.settle();
    QCOMPARE(keysOf(model.accounts()), QStringList{kKeyB});
    QVERIFY(env.settings.value("support.accounts").toString().contains(kKeyB));
    // The name of the entry is not known in advance, so the group's keys are listed. More than one
    // would mean the text was set aside twice. The group prefixes all lookups until endGroup,
    // which is why support.accounts is read before it.
    env.settings.beginGroup("support.accounts.unreadable");
    const QStringList stamps = env.settings.childKeys();
    QCOMPARE(stamps.size(), 1);
    QCOMPARE(env.settings.value(stamps.first()).toString(), original);
    env.settings.endGroup();
  }

  // The labels hold characters that JSON or the INI format treats specially, and the two escapings
  // stack: a quote is \" in the JSON text and \\\" in the file. The %1 would be replaced if the
  // text ever passed through QString::arg.
  void theStoreSurvivesARealIniFile_data() {
    QTest::addColumn<QString>("label");
    QTest::newRow("plain") << "a.example";
    QTest::newRow("quotes, commas, umlauts") << QStringLiteral("Müller, \"Süd\"; Straße = 1");
    QTest::newRow("backslash and percent") << QStringLiteral("C:\\pfad %1 50%");
  }
  void theStoreSurvivesARealIniFile() {
    QFETCH(QString, label);
    ModelTestEnvironment env;
    const QString text = storeText({storedAccount(kA, 1, label, "Anna, \"A\"")}, kKeyA);
    {
      // The writer's destructor flushes to the file at the end of this block; the sync after it
      // lets the environment's settings pick the values up.
      QSettings writer(env.settings.fileName(), QSettings::IniFormat);
      writer.setValue("support.accounts", text);
      writer.setValue("support.baseURL", "b.example");
    }
    env.settings.sync();
    SessionModel model(env.env());
    model.bootstrap();
    // One account comes from the store and one from support.baseURL. The latter key is then
    // removed, so the next start has nothing left to take over.
    QCOMPARE(model.accounts().size(), 2);
    QCOMPARE(model.accounts()[0].label, label);
    QCOMPARE(model.accounts()[0].userName, std::optional<QString>("Anna, \"A\""));
    QVERIFY(!env.settings.contains("support.baseURL"));
    // Read back from the file by a fresh reader: the same store, nothing added on a second start.
    QSettings reader(env.settings.fileName(), QSettings::IniFormat);
    QVERIFY(!reader.contains("support.baseURL"));
    SessionModel again(env.env());
    again.bootstrap();
    QCOMPARE(keysOf(again.accounts()), keysOf(model.accounts()));
    QCOMPARE(again.accounts()[0].label, label);
  }

  void aLegacyAddressAlreadyStoredAddsNothing() {
    ModelTestEnvironment env;
    env.settings.setValue("support.accounts", storeText({storedAccount(kA, 1, "a")}, kKeyA));
    // The trailing slash differs from the stored base URL. Comparing the plain texts would add a
    // second account for the same server.
    env.settings.setValue("support.baseURL", "https://a.example/");
    SessionModel model(env.env());
    model.bootstrap();
    QCOMPARE(keysOf(model.accounts()), QStringList{kKeyA});
    // The key goes even though no account came of it.
    QVERIFY(!env.settings.contains("support.baseURL"));
  }

  // The order is the open conversation's account, the display scope, the active account, then the
  // smallest key with a client. In the "smallest key last" row neither x nor y has a client, so
  // the sorted list b, c gives b.
  void resolvedKeyPicksTheFirstCandidateWithAClient_data() {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("display");  // "-" for none
    QTest::addColumn<QString>("active");
    QTest::addColumn<QStringList>("clients");
    QTest::addColumn<QString>("expected");  // "-" for none
    QTest::newRow("open conversation first") << "b"
                                             << "a"
                                             << "a" << QStringList{"a", "b"} << "b";
    QTest::newRow("scope next") << ""
                                << "a"
                                << "b" << QStringList{"a", "b"} << "a";
    QTest::newRow("conversation without client") << "c"
                                                 << "a"
                                                 << "b" << QStringList{"a", "b"} << "a";
    QTest::newRow("active next") << ""
                                 << "-"
                                 << "b" << QStringList{"a", "b"} << "b";
    QTest::newRow("smallest key last") << ""
                                       << "x"
                                       << "y" << QStringList{"c", "b"} << "b";
    QTest::newRow("no client") << "a"
                               << "a"
                               << "a" << QStringList{} << "-";
  }
  void resolvedKeyPicksTheFirstCandidateWithAClient() {
    QFETCH(QString, selected);
    QFETCH(QString, display);
    QFETCH(QString, active);
    QFETCH(QStringList, clients);
    QFETCH(QString, expected);
    QStringList sorted = clients;
    sorted.sort();
    // No scope and an empty key are different inputs, so "-" stands for the missing one.
    const auto key = resolveKey(selected, display == "-" ? std::nullopt : std::optional(display),
                                active, sorted);
    QCOMPARE(key.value_or("-"), expected);
  }

  void labels_data() {
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("title");
    QTest::newRow("with user") << "Anna" << QStringLiteral("a.example \u00B7 Anna");
    QTest::newRow("empty user") << ""
                                << "a.example";
  }
  void labels() {
    QFETCH(QString, userName);
    QFETCH(QString, title);
    FfiAccount account{kA, 1, "a.example", std::nullopt, std::nullopt, kKeyA};
    // The row tagged "empty user" stores an empty name instead of none; the title must then leave
    // out the separator too.
    if (!userName.isEmpty() || QTest::currentDataTag() == QByteArray("empty user")) {
      account.userName = userName;
    }
    QCOMPARE(SessionModel::accountTitle(account), title);
    const QList<FfiAccount> stored{account};
    // The scope label is the account's label without the user name. A key that is no longer stored
    // reads the same as no scope.
    QCOMPARE(scopeLabelFor(std::nullopt, stored), QStringLiteral("alle Konten"));
    QCOMPARE(scopeLabelFor(kKeyA, stored), QStringLiteral("a.example"));
    QCOMPARE(scopeLabelFor(QStringLiteral("gone"), stored), QStringLiteral("alle Konten"));
  }

  void setDisplayClosesOnlyAConversationOfAnotherAccount() {
    ModelTestEnvironment env;
    SessionModel model(env.env());
    signInTwo(env, model);
    QCOMPARE(model.scopeLabel(), QStringLiteral("alle Konten"));
    auto& d = SessionModelProbe::d(model);
    // Set directly on the private state, so the conversation is open without any server call.
    d.selected = FfiSession{};
    d.selectedAccountKey = kKeyB;

    QSignalSpy scope(&model, &SessionModel::displayKeyChanged);
    // The scope already covers all accounts, so setting it again must not signal a change.
    model.setDisplay(std::nullopt);
    QCOMPARE(scope.count(), 0);

    QSignalSpy label(&model, &SessionModel::scopeLabelChanged);
    model.setDisplay(kKeyB);
    QVERIFY(model.selected());
    QCOMPARE(model.scopeLabel(), QStringLiteral("b.example"));
    QCOMPARE(label.count(), 1);
    // Checked without settling: both loading flags must be up as soon as setDisplay returns.
    QVERIFY(model.sessionsLoading());
    QVERIFY(model.kbLoading());

    // Widening the scope to all accounts still includes B, so its conversation stays open.
    model.setDisplay(std::nullopt);
    QVERIFY(model.selected());
    QCOMPARE(model.selectedAccountKey(), kKeyB);

    QSignalSpy selected(&model, &SessionModel::selectedChanged);
    // A's scope excludes B's conversation. Closing it clears the account key as well and signals
    // once, and with no conversation open the scope decides the resolved key.
    model.setDisplay(kKeyA);
    QVERIFY(!model.selected());
    QVERIFY(model.selectedAccountKey().isEmpty());
    QCOMPARE(selected.count(), 1);
    QCOMPARE(model.resolvedKey(), std::optional(kKeyA));
  }

  void loggingOutOneOfTwoKeepsTheOther() {
    ModelTestEnvironment env;
    SessionModel model(env.env());
    signInTwo(env, model);
    QCOMPARE(model.phase(), SessionModel::Phase::main);
    QCOMPARE(model.connectedAccounts().size(), 2);
    QSignalSpy connected(&model, &SessionModel::connectedAccountsChanged);
    // The checks before settle show that the account, its token and the stored active key change
    // at once, without waiting for the server's answer. The scope moves from all accounts to the
    // only one left.
    model.logout(kKeyA);
    QCOMPARE(connected.count(), 1);
    QCOMPARE(keysOf(model.accounts()), QStringList{kKeyB});
    QCOMPARE(model.displayKey(), std::optional(kKeyB));
    QCOMPARE(model.phase(), SessionModel::Phase::main);
    QCOMPARE(model.connectedAccountsModel()->rowCount(), 1);
    QVERIFY(!env.keychain.get(tokenItemName(kKeyA)));
    QVERIFY(env.settings.value("support.accounts")
                .toString()
                .contains(QStringLiteral("\"active\":\"%1\"").arg(kKeyB)));
    env.settle();
    QCOMPARE(env.core.client(kA)->callCount("logout"), 1);
    QCOMPARE(env.core.client(kB)->callCount("logout"), 0);

    // With the last account gone the model falls back to onboarding. addingAccount stays false,
    // which tells this from onboarding entered through beginAddAccount.
    model.logout(kKeyB);
    QCOMPARE(model.phase(), SessionModel::Phase::onboarding);
    QVERIFY(model.accounts().isEmpty());
    QVERIFY(!model.resolvedKey());
    QVERIFY(!model.addingAccount());
    env.settle();
    QCOMPARE(env.core.client(kB)->callCount("logout"), 1);
  }

  void clearingDropsWhatBelongedToTheAccount() {
    ModelTestEnvironment env;
    SessionModel model(env.env());
    signInTwo(env, model);
    // Scope A and an open conversation of B keep the two apart: clearing B must leave the scope
    // alone.
    model.setDisplay(kKeyA);
    auto& d = SessionModelProbe::d(model);
    // B's conversation is open, so B is the resolved account; its article sheet is open too.
    d.selected = FfiSession{};
    d.selectedAccountKey = kKeyB;
    varnel::app::bindings::FfiKbArticle article{};
    article.id = 11;
    varnel::app::bindings::FfiKbArticle other = article;
    other.id = 12;
    d.kbArticles = {{kKeyA, article}, {kKeyB, other}};
    d.kbArticleAccount = {{kKeyA + "#11", kKeyA}, {kKeyB + "#12", kKeyB}};
    d.kbSelected = other;
    d.articleAccountKey = kKeyB;
    d.cannedLists[kKeyB] = {
        varnel::app::bindings::FfiCannedResponse{21, "g", "Gruss", "Hallo", {}}};
    // The summary carries no account key, yet it must go with B, whose conversation is open.
    d.aiSummary = QStringLiteral("Zusammenfassung");
    QCOMPARE(model.resolvedKey(), std::optional(kKeyB));
    SessionModelProbe::clearLocal(model, kKeyB);
    QCOMPARE(model.kbArticles().size(), 1);
    // The size alone would not show whose article was dropped; id 11 is A's.
    QCOMPARE(model.kbArticles()[0].article.id, int64_t(11));
    QVERIFY(!model.kbSelected());
    QVERIFY(model.articleAccountKey().isEmpty());
    QVERIFY(model.cannedList(kKeyB).isEmpty());
    QVERIFY(!model.aiSummary());
    QCOMPARE(model.displayKey(), std::optional(kKeyA));
  }

  void cancellingAddAccountReturnsToTheMainScreen() {
    ModelTestEnvironment env;
    SessionModel model(env.env());
    signInTwo(env, model);
    model.beginAddAccount();
    QCOMPARE(model.phase(), SessionModel::Phase::onboarding);
    // Both accounts stayed signed in during onboarding, so there is a main screen to return to.
    model.cancelAddAccount();
    QCOMPARE(model.phase(), SessionModel::Phase::main);
    QVERIFY(!model.addingAccount());

    ModelTestEnvironment empty;
    SessionModel fresh(empty.env());
    fresh.bootstrap();
    fresh.beginAddAccount();
    // Without any account the model has to stay in onboarding, but the adding flag must still be
    // reset.
    fresh.cancelAddAccount();
    QCOMPARE(fresh.phase(), SessionModel::Phase::onboarding);
    QVERIFY(!fresh.addingAccount());
  }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(AccountsTest)
#include "tst_accounts.moc"

// Construction, restore, the signed-in sequence, the splash gate, error handling and lifetime.
#include <QElapsedTimer>
#include <QTest>

#include "fakes/model_test_environment.h"
#include "fakes/unusable_keychain.h"
#include "model/session_model.h"
#include "model_probe.h"
#include "platform/keychain.h"

using namespace varnel::app::model;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiTheme;
using varnel::app::platform::tokenItemName;
using namespace varnel::testing;
using namespace std::chrono_literals;

namespace {

const QString kA = QStringLiteral("https://a.example");
const QString kB = QStringLiteral("https://b.example");
// Keys are the address, "#" and the user id; the profiles in answerProfiles() carry the same ids 1
// and 2, so they match these accounts.
const QString kKeyA = kA + QStringLiteral("#1");
const QString kKeyB = kB + QStringLiteral("#2");
const QString kExpired = QStringLiteral("Sitzung abgelaufen. Bitte erneut anmelden.");

FfiApiError unauthorized() {
  return FfiApiError(FfiApiError::Kind::Unauthorized, kExpired);
}

// Two stored accounts, A active.
void storeTwo(ModelTestEnvironment& env) {
  // Stores the accounts without tokens. Each test adds the tokens it needs, and that decides which
  // accounts can be restored.
  env.settings.setValue(
      "support.accounts",
      storeText({storedAccount(kA, 1, "a.example"), storedAccount(kB, 2, "b.example")}, kKeyA));
}

// Has to run before bootstrap(), which asks for the profiles at once. Just A gets a theme.
void answerProfiles(ModelTestEnvironment& env) {
  env.core.client(kA)->answer("me", profile(1, "anna"));
  env.core.client(kB)->answer("me", profile(2, "bernd"));
  env.core.client(kA)->answer("theme", FfiTheme{QStringLiteral("#112233"), {}, {}, {}, {}});
}

QStringList storedKeys(const SessionModel& model) {
  QStringList keys;
  for (const auto& account : model.accounts()) keys.append(account.key);
  return keys;
}

}  // namespace

// Each test fills the settings and the keychain first, then builds a model and calls bootstrap().
// settle() lets calls and their results through, while the splash follows env.clock, so both must
// happen before the main screen appears. Tests about late answers hold the "me" call, change the
// model meanwhile and then release it.
class LifecycleTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void noAccountMeansOnboardingWithoutAnyCall() {
    ModelTestEnvironment env;
    SessionModel model(env.env());
    QCOMPARE(model.phase(), SessionModel::Phase::onboarding);
    QVERIFY(model.isOnline());
    model.bootstrap();
    env.settle();
    QCOMPARE(model.phase(), SessionModel::Phase::onboarding);
    QVERIFY(env.core.madeClients.isEmpty());
    QVERIFY(!model.errorMessage());
  }

  void aLaterAccountWithATokenIsRestoredAndMadeActive() {
    ModelTestEnvironment env;
    storeTwo(env);
    // A is the active account but has no token, so the restore passes over it and takes B.
    env.keychain.set("tok-b", tokenItemName(kKeyB));
    answerProfiles(env);
    SessionModel model(env.env());
    model.bootstrap();
    QCOMPARE(model.phase(), SessionModel::Phase::loading);
    // One client means that nothing was attempted for A.
    QCOMPARE(env.core.madeClients.size(), 1);
    QCOMPARE(env.core.madeClients[0].baseUrl, kB);
    QCOMPARE(env.core.madeClients[0].token, std::optional<QString>("tok-b"));
    // Written back with B active.
    const QString stored = env.settings.value("support.accounts").toString();
    // The new choice is saved at once, before B's profile has been answered.
    QVERIFY2(stored.contains(QStringLiteral("\"active\":\"%1\"").arg(kKeyB)), qPrintable(stored));
    env.settle();
    env.clock.advance(5s);
    env.settle();
    QCOMPARE(model.phase(), SessionModel::Phase::main);
    QCOMPARE(model.tokenKeys(), QSet<QString>{kKeyB});
    QCOMPARE(model.me()->user.name, QStringLiteral("bernd"));
  }

  void theSplashHoldsFiveSecondsButNotLater() {
    ModelTestEnvironment env;
    storeTwo(env);
    env.keychain.set("tok-a", tokenItemName(kKeyA));
    answerProfiles(env);
    SessionModel model(env.env());
    model.bootstrap();
    // 2 s + 2999 ms = 4999 ms: the profile has long arrived, but the splash still holds. The next
    // millisecond makes it 5000 and opens the main screen.
    env.clock.advance(2s);
    env.settle();
    QCOMPARE(model.phase(), SessionModel::Phase::loading);
    env.clock.advance(2999ms);
    env.settle();
    QCOMPARE(model.phase(), SessionModel::Phase::loading);
    env.clock.advance(1ms);
    // Checked without settle(): advancing the clock is itself enough to open the screen.
    QCOMPARE(model.phase(), SessionModel::Phase::main);
    env.settle();
    QCOMPARE(model.themeAccentHex(), std::optional<QString>("#112233"));

    // A sign-in an hour later enters at once.
    model.beginAddAccount();
    QCOMPARE(model.phase(), SessionModel::Phase::onboarding);
    env.clock.advance(1h);
    // Enters where a completed sign-in would, with a client and a token. The account's key is
    // complete only once the profile supplies user id 2, under which the token is then stored.
    SessionModelProbe::afterAuth(model, env.core.client(kB), kB, "tok-b");
    env.settle();
    QCOMPARE(model.phase(), SessionModel::Phase::main);
    QVERIFY(!model.addingAccount());
    QCOMPARE(env.keychain.get(tokenItemName(kKeyB)), std::optional<QString>("tok-b"));
  }

  void aRestoreFailingOnTheNetworkKeepsTheAccount() {
    ModelTestEnvironment env;
    storeTwo(env);
    env.keychain.set("tok-a", tokenItemName(kKeyA));
    const QString text = QStringLiteral("Netzwerkfehler: Verbindung abgelehnt");
    // A network failure says nothing about the token, so token and account both stay and the agent
    // can try again.
    env.core.client(kA)->fail("me", FfiApiError(FfiApiError::Kind::Network, text));
    SessionModel model(env.env());
    model.bootstrap();
    env.settle();
    QCOMPARE(model.phase(), SessionModel::Phase::onboarding);
    QCOMPARE(model.errorMessage(), std::optional(text));
    QVERIFY(env.keychain.get(tokenItemName(kKeyA)));
    QCOMPARE(storedKeys(model), (QStringList{kKeyA, kKeyB}));
    // A failed restore does not block the next one: bootstrap() asks for the profile a second
    // time.
    model.bootstrap();
    env.settle();
    QCOMPARE(env.core.client(kA)->callCount("me"), 2);
  }

  // Stored accounts on a system whose credential store lacks its library: the sign-in form says
  // why they must sign in again, once per run.
  void aStoreWithoutItsLibraryIsToldOnTheSignInForm() {
    ModelTestEnvironment env;
    storeTwo(env);
    varnel::app::platform::SecretServiceKeychain keychain = keychainWithoutLibrary();
    // A copy of the environment with just the keychain replaced; `keychain` is declared before the
    // model because the model keeps using it through the pointer.
    ModelEnvironment withoutLibrary = env.env();
    withoutLibrary.keychain = &keychain;
    SessionModel model(withoutLibrary);
    model.bootstrap();
    env.settle();
    QCOMPARE(model.phase(), SessionModel::Phase::onboarding);
    QCOMPARE(model.errorMessage(), std::optional(kSignInsNotKept));
    QCOMPARE(env.logLines.filter(QStringLiteral("Schlüsselbund")),
             QStringList{signInsNotKeptLog(QLatin1String(kMissingSecretLibrary))});
    // Clearing the error first shows that the second bootstrap() does not set it again, and the
    // log still holds one line.
    model.clearError();
    model.bootstrap();
    env.settle();
    QVERIFY(!model.errorMessage());
    QCOMPARE(env.logLines.filter(QStringLiteral("Schlüsselbund")).size(), 1);
  }

  void aRestoreAnsweredUnauthorizedSignsThatAccountOut() {
    ModelTestEnvironment env;
    storeTwo(env);
    env.keychain.set("tok-a", tokenItemName(kKeyA));
    env.core.client(kA)->fail("me", unauthorized());
    SessionModel model(env.env());
    model.bootstrap();
    env.settle();
    QCOMPARE(model.phase(), SessionModel::Phase::onboarding);
    QCOMPARE(model.errorMessage(), std::optional(kExpired));
    QVERIFY(!env.keychain.get(tokenItemName(kKeyA)));
    // Unlike after a network error, the refused account goes together with its token. B stays
    // stored although it has no token.
    QCOMPARE(storedKeys(model), QStringList{kKeyB});
  }

  void unauthorizedClearsExactlyTheRefusedAccount() {
    ModelTestEnvironment env;
    storeTwo(env);
    env.keychain.set("tok-a", tokenItemName(kKeyA));
    env.keychain.set("tok-b", tokenItemName(kKeyB));
    answerProfiles(env);
    SessionModel model(env.env());
    model.bootstrap();
    env.settle();
    env.clock.advance(5s);
    env.settle();
    QCOMPARE(model.phase(), SessionModel::Phase::main);

    // No account named: nobody is signed out.
    SessionModelProbe::handle(model, unauthorized(), std::nullopt);
    QCOMPARE(storedKeys(model), (QStringList{kKeyA, kKeyB}));
    QCOMPARE(model.errorMessage(), std::optional(kExpired));

    // The second account's token was refused: only it goes.
    SessionModelProbe::handle(model, unauthorized(), kKeyB);
    QCOMPARE(storedKeys(model), QStringList{kKeyA});
    QVERIFY(env.keychain.get(tokenItemName(kKeyA)));
    QVERIFY(!env.keychain.get(tokenItemName(kKeyB)));
    QCOMPARE(model.phase(), SessionModel::Phase::main);
    QCOMPARE(model.resolvedKey(), std::optional(kKeyA));

    // Other kinds only show their text.
    model.clearError();
    // Forbidden refuses one action, not the token, so the account stays signed in even though its
    // key is given.
    SessionModelProbe::handle(model, FfiApiError(FfiApiError::Kind::Forbidden, "Verboten"), kKeyA);
    QCOMPARE(model.errorMessage(), std::optional<QString>("Verboten"));
    QCOMPARE(storedKeys(model), QStringList{kKeyA});
  }

  void aProfileArrivingAfterItsAccountWasClearedIsDropped() {
    ModelTestEnvironment env;
    storeTwo(env);
    env.keychain.set("tok-a", tokenItemName(kKeyA));
    answerProfiles(env);
    env.core.client(kA)->hold("me");
    SessionModel model(env.env());
    model.bootstrap();
    // The call must have reached the client before the logout; otherwise the test would not cover
    // an answer already on its way.
    QVERIFY(env.waitFor([&] { return env.core.client(kA)->callCount("me") == 1; }));
    model.logout(kKeyA);
    env.core.client(kA)->release("me");
    env.settle();
    QCOMPARE(storedKeys(model), QStringList{kKeyB});
    QVERIFY(!env.keychain.get(tokenItemName(kKeyA)));
    // A late profile that was still accepted would store the token again and bring the client
    // back.
    QVERIFY(model.clientKeys().isEmpty());
  }

  void destroyingTheModelWaitsForNoCall() {
    ModelTestEnvironment env;
    storeTwo(env);
    env.keychain.set("tok-a", tokenItemName(kKeyA));
    answerProfiles(env);
    env.core.client(kA)->hold("me");
    // On the heap so that the test can destroy the model while the call is held; `env` outlives it
    // and still owns the client the call runs on.
    auto model = std::make_unique<SessionModel>(env.env());
    model->bootstrap();
    QVERIFY(env.waitFor([&] { return env.core.client(kA)->callCount("me") == 1; }));
    QElapsedTimer timer;
    timer.start();
    model.reset();
    // The call is released only after this, so a destructor that waited for it would hang here.
    QVERIFY(timer.elapsed() < 1000);
    env.core.client(kA)->release("me");
    env.settle();
    // The late profile changed nothing: the token was never stored anew, no theme was asked.
    QCOMPARE(env.core.client(kA)->callCount("theme"), 0);
  }

  void shutdownDropsLateResults() {
    ModelTestEnvironment env;
    storeTwo(env);
    env.keychain.set("tok-a", tokenItemName(kKeyA));
    answerProfiles(env);
    env.core.client(kA)->hold("me");
    SessionModel model(env.env());
    model.bootstrap();
    QVERIFY(env.waitFor([&] { return env.core.client(kA)->callCount("me") == 1; }));
    // The model lives on but takes no more results: the released profile leaves the phase at
    // loading and the profiles empty.
    model.shutdown();
    env.core.client(kA)->release("me");
    env.settle();
    QCOMPARE(model.phase(), SessionModel::Phase::loading);
    QVERIFY(model.meByAccount().isEmpty());
  }
};

QTEST_GUILESS_MAIN(LifecycleTest)
#include "tst_lifecycle.moc"

// The restore against the real core and the fake support server.
#include <QJsonObject>
#include <QTest>
#include <memory>

#include "bindings/functions.h"
#include "fakes/model_test_environment.h"
#include "model/core_services.h"
#include "model/session_model.h"
#include "model_probe.h"
#include "platform/keychain.h"
#include "testing/fake_server.h"

using namespace varnel::app::model;
using varnel::app::platform::tokenItemName;
using varnel::testing::FakeServer;
using varnel::testing::ModelTestEnvironment;
using namespace std::chrono_literals;

// Each test gets a fresh fake server, stores accounts for it through prepare() and lets a
// SessionModel restore them over real calls. Time is split: answers arrive in real time and are
// awaited with waitFor(), while the splash runs on the environment's clock and has to be advanced
// by hand.
class EndToEndTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<FakeServer> server_;
  BoundCoreServices core_;

  // A stored account for the server with anna's control-API token (and with `bernd` a second
  // one for him, after hers); the real core. Returns anna's key.
  QString prepare(ModelTestEnvironment& env, ModelEnvironment& modelEnv, bool bernd = false) {
    // The key is built from the normalized address, because the account store and the token item
    // must both be found under the same key.
    const QString base =
        varnel::app::bindings::normalizeBaseUrl(QString::fromStdString(server_->base_url()));
    const QString key = base + QStringLiteral("#1");
    QList<QJsonObject> stored{varnel::testing::storedAccount(base, 1, "Testserver")};
    env.keychain.set(QString::fromStdString(server_->issue_token("anna")), tokenItemName(key));
    if (bernd) {
      stored.append(varnel::testing::storedAccount(base, 2, "Testserver 2"));
      env.keychain.set(QString::fromStdString(server_->issue_token("bernd")),
                       tokenItemName(base + QStringLiteral("#2")));
    }
    // Anna's key is stored as the active account, so the restore begins with her even when bernd
    // is stored too.
    env.settings.setValue("support.accounts", varnel::testing::storeText(stored, key));
    modelEnv = env.env();
    // Replaces the core that env.env() supplied, so the model's clients talk to server_ over the
    // network. The model must not outlive core_, which it reaches through this pointer.
    modelEnv.core = &core_;
    return key;
  }

 private Q_SLOTS:
  void init() {
    server_ = std::make_unique<FakeServer>(varnel::testing::FakeServerOptions{.relay = false});
  }
  void cleanup() { server_.reset(); }

  void aStoredAccountReachesTheMainScreen() {
    ModelTestEnvironment env;
    ModelEnvironment modelEnv;
    const QString key = prepare(env, modelEnv);
    SessionModel model(modelEnv);
    model.bootstrap();
    // bootstrap() returns before the profile is there; the phase stays loading until both the
    // answer and the splash time have come.
    QCOMPARE(model.phase(), SessionModel::Phase::loading);
    QVERIFY(env.waitFor([&] { return model.meByAccount().contains(key); }, 20000));
    // The profile alone does not open the main screen. Advancing the clock by the five seconds of
    // the splash does, without the test waiting for them.
    env.clock.advance(5s);
    QCOMPARE(model.phase(), SessionModel::Phase::main);
    // The accent colour comes from a separate call, so it can still be missing when the main
    // screen is already shown and needs its own wait.
    QVERIFY(env.waitFor([&] { return model.themeAccentHex().has_value(); }, 20000));
    QCOMPARE(*model.themeAccentHex(), QStringLiteral("#1E6FD9"));
    QCOMPARE(model.me()->user.name, QStringLiteral("Anna Alt"));
    QCOMPARE(model.me()->user.id, int64_t(1));
    QVERIFY(model.me()->permissions.assign);
    QCOMPARE(model.tokenKeys(), QSet<QString>{key});
    // Let the later steps' calls finish before the server goes.
    model.shutdown();
    env.pool->waitForDone();
  }

  void aRefusedProfileEndsInOnboarding() {
    ModelTestEnvironment env;
    ModelEnvironment modelEnv;
    const QString key = prepare(env, modelEnv);
    // Set before bootstrap(), since the restore asks for the profile at once.
    server_->script_fault("me", {{"kind", "status"}, {"status", 401}});
    SessionModel model(modelEnv);
    model.bootstrap();
    QVERIFY(env.waitFor([&] { return model.phase() == SessionModel::Phase::onboarding; }, 20000));
    QVERIFY(model.errorMessage().has_value());
    // A 401 removes the token as well as the account. Anna's was the only one stored, so the
    // account list ends up empty.
    QVERIFY(!env.keychain.get(tokenItemName(key)));
    QVERIFY(model.accounts().isEmpty());
  }

  // The restore fails; the agent starts signing in again (or adding an account) from the
  // account chooser and cancels. Without an account signed in, the sign-in screen stays: the
  // chooser while accounts are stored. Restored, cancelling goes back to the main screen.
  void cancellingAfterTheStart_data() {
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<bool>("bernd");
    QTest::addColumn<bool>("addAccount");
    QTest::addColumn<bool>("restored");
    QTest::newRow("server error past the retries, re-sign-in cancelled")
        << QByteArray(R"({"kind": "status", "status": 503, "times": -1})") << false << false
        << false;
    QTest::newRow("rate limited, added account cancelled")
        << QByteArray(R"({"kind": "status", "status": 429, "retry_after": "30", "times": -1})")
        << false << true << false;
    // The 401 removes anna's account, so bernd's has to be stored for the chooser to have an entry
    // left.
    QTest::newRow("token refused, the other account's re-sign-in cancelled")
        << QByteArray(R"({"kind": "status", "status": 401})") << true << false << false;
    QTest::newRow("token refused, added account cancelled")
        << QByteArray(R"({"kind": "status", "status": 401})") << true << true << false;
    // An empty fault scripts nothing, and the restore succeeds.
    QTest::newRow("restored, re-sign-in cancelled") << QByteArray() << false << false << true;
  }
  void cancellingAfterTheStart() {
    QFETCH(QByteArray, fault);
    QFETCH(bool, bernd);
    QFETCH(bool, addAccount);
    QFETCH(bool, restored);
    ModelTestEnvironment env;
    ModelEnvironment modelEnv;
    prepare(env, modelEnv, bernd);
    if (!fault.isEmpty()) server_->script_fault("me", nlohmann::json::parse(fault.toStdString()));
    SessionModel model(modelEnv);
    QList<SessionModel::Phase> phases;
    // Connected before bootstrap() so that no phase change is missed. The list also catches a main
    // screen that appears briefly and is gone again by the final check.
    connect(&model, &SessionModel::phaseChanged, this, [&] { phases.append(model.phase()); });
    model.bootstrap();
    // Lets the splash time pass up front, so that after this the phase depends on the server's
    // answer alone.
    env.clock.advance(5s);
    if (restored) {
      QVERIFY(env.waitFor([&] { return model.phase() == SessionModel::Phase::main; }, 20000));
    } else {
      QVERIFY(env.waitFor([&] { return model.errorMessage().has_value(); }, 20000));
      QCOMPARE(model.phase(), SessionModel::Phase::onboarding);
      QVERIFY(!model.accounts().isEmpty());  // the chooser
    }

    if (addAccount) {
      model.beginAddAccount();
      model.cancelAddAccount();
    } else {
      // After a refused token the first account left is bernd's; in the other rows it is anna's.
      model.beginReauth(model.accounts().first());
      model.cancelReauth();
    }
    // Queued work runs before the checks, so a late change of phase would be seen as well.
    env.settle();
    if (restored) {
      QCOMPARE(model.phase(), SessionModel::Phase::main);
    } else {
      QVERIFY(!phases.contains(SessionModel::Phase::main));
      QCOMPARE(model.phase(), SessionModel::Phase::onboarding);
      // The chooser again, with the error of the start.
      QVERIFY(!model.accounts().isEmpty());
      QVERIFY(!model.addingAccount());
      QVERIFY(!model.reauthAccount());
      QVERIFY(model.errorMessage().has_value());
    }
    // Results that are still due are dropped, and the pool is drained before cleanup() takes the
    // server away from running calls.
    model.shutdown();
    env.pool->waitForDone();
  }
};

QTEST_GUILESS_MAIN(EndToEndTest)
#include "tst_end_to_end.moc"

// The restore against the real core and the fake support server.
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

class EndToEndTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<FakeServer> server_;
  BoundCoreServices core_;

  // A stored account for the server with anna's control-API token; the real core.
  QString prepare(ModelTestEnvironment& env, ModelEnvironment& modelEnv) {
    const QString base =
        varnel::app::bindings::normalizeBaseUrl(QString::fromStdString(server_->base_url()));
    const QString key = base + QStringLiteral("#1");
    env.settings.setValue(
        "support.accounts",
        varnel::testing::storeText({varnel::testing::storedAccount(base, 1, "Testserver")}, key));
    env.keychain.set(QString::fromStdString(server_->issue_token("anna")), tokenItemName(key));
    modelEnv = env.env();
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
    QCOMPARE(model.phase(), SessionModel::Phase::loading);
    QVERIFY(env.waitFor([&] { return model.meByAccount().contains(key); }, 20000));
    env.clock.advance(5s);
    QCOMPARE(model.phase(), SessionModel::Phase::main);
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
    server_->script_fault("me", {{"kind", "status"}, {"status", 401}});
    SessionModel model(modelEnv);
    model.bootstrap();
    QVERIFY(env.waitFor([&] { return model.phase() == SessionModel::Phase::onboarding; }, 20000));
    QVERIFY(model.errorMessage().has_value());
    QVERIFY(!env.keychain.get(tokenItemName(key)));
    QVERIFY(model.accounts().isEmpty());
  }
};

QTEST_GUILESS_MAIN(EndToEndTest)
#include "tst_end_to_end.moc"

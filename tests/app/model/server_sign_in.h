// A model signed in on the fake support server with the real core: one stored account with a
// token of the given agent, restored up to the main screen.
#pragma once

#include <QTest>
#include <memory>

#include "bindings/functions.h"
#include "fakes/model_test_environment.h"
#include "model/core_services.h"
#include "model/session_model.h"
#include "model_probe.h"
#include "platform/keychain.h"
#include "testing/fake_server.h"

namespace varnel::testing {

struct ServerSignIn {
  // `agentId` must be the id of `login` in the server's test data.
  ServerSignIn(FakeServer& server, const QString& login, int64_t agentId) {
    const QString base = app::bindings::normalizeBaseUrl(QString::fromStdString(server.base_url()));
    key = base + '#' + QString::number(agentId);
    env.settings.setValue("support.accounts",
                          storeText({storedAccount(base, agentId, "Testserver")}, key));
    env.keychain.set(QString::fromStdString(server.issue_token(login.toStdString())),
                     app::platform::tokenItemName(key));
    app::model::ModelEnvironment modelEnv = env.env();
    modelEnv.core = &core;
    model = std::make_unique<app::model::SessionModel>(modelEnv);
    model->bootstrap();
  }
  ~ServerSignIn() {
    // Let running calls finish before the server goes.
    model->shutdown();
    env.pool->waitForDone();
  }
  // Waits until the restore reached the main screen with the profile and its presence.
  bool waitForMain() {
    if (!env.waitFor([&] { return model->meByAccount().contains(key); }, 20000)) return false;
    env.clock.advance(std::chrono::seconds(5));
    return env.waitFor([&] { return model->statusByAccount().contains(key); }, 20000);
  }

  ModelTestEnvironment env;
  app::model::BoundCoreServices core;
  std::unique_ptr<app::model::SessionModel> model;
  QString key;
};

}  // namespace varnel::testing

// A model with two stored accounts (a.example as anna, b.example as bernd), each signed in with
// a fake client and a profile, set up directly so that no server call is made on the way.
#pragma once

#include <memory>

#include "fakes/model_test_environment.h"
#include "model/session_model.h"
#include "model_probe.h"
#include "platform/keychain.h"

namespace varnel::testing {

inline const QString kServerA = QStringLiteral("https://a.example");
inline const QString kServerB = QStringLiteral("https://b.example");
inline const QString kAccountA = kServerA + QStringLiteral("#1");
inline const QString kAccountB = kServerB + QStringLiteral("#2");

struct SignedInAccounts {
  // `signedIn`: the keys that get a token, a client and a profile (both by default).
  explicit SignedInAccounts(QList<QString> signedIn = {kAccountA, kAccountB}) {
    env.settings.setValue("support.accounts",
                          storeText({storedAccount(kServerA, 1, "a.example", "anna"),
                                     storedAccount(kServerB, 2, "b.example", "bernd")},
                                    kAccountA));
    for (const QString& key : signedIn) {
      env.keychain.set("tok-" + key, app::platform::tokenItemName(key));
    }
    model = std::make_unique<app::model::SessionModel>(env.env());
    auto& d = app::model::SessionModelProbe::d(*model);
    app::model::SessionModelProbe::persistAccounts(*model);
    for (const QString& key : signedIn) {
      const bool isA = key == kAccountA;
      d.clients.insert(key, client(key));
      d.meByAccount.insert(key, profile(isA ? 1 : 2, isA ? "anna" : "bernd"));
    }
    d.activeKey = signedIn.value(0);
    d.phase = app::model::SessionModel::Phase::main;
    d.refreshDerived();
  }
  ~SignedInAccounts() {
    model->shutdown();
    env.pool->waitForDone();
  }

  std::shared_ptr<FakeClient> client(const QString& accountKey) {
    return env.core.client(accountKey == kAccountA ? kServerA : kServerB);
  }
  app::model::SessionModelPrivate& d() { return app::model::SessionModelProbe::d(*model); }
  // The agent's rights on one account.
  void setPermissions(const QString& accountKey, app::bindings::FfiPermissions permissions) {
    d().meByAccount[accountKey].permissions = permissions;
    d().changed(&app::model::SessionModel::meByAccountChanged);
  }
  // Opens a conversation of `accountKey` without asking any server.
  void openConversation(const QString& accountKey, int64_t sessionId) {
    app::bindings::FfiSession session{};
    session.id = sessionId;
    d().selected = session;
    d().selectedAccountKey = accountKey;
    d().changed(&app::model::SessionModel::selectedChanged);
  }

  ModelTestEnvironment env;
  std::unique_ptr<app::model::SessionModel> model;
};

}  // namespace varnel::testing

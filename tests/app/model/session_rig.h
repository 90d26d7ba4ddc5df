// A session model over fake clients with signed-in accounts, for the list and conversation tests.
#pragma once

#include <QJsonObject>
#include <memory>

#include "fakes/model_test_environment.h"
#include "model/session_model.h"
#include "model_probe.h"
#include "platform/keychain.h"
#include "session_samples.h"

namespace varnel::testing {

struct SessionRig {
  struct Account {
    QString baseUrl;
    int64_t userId;
    QString label;
    QString key() const { return baseUrl + '#' + QString::number(userId); }
  };

  // Stores the accounts (first active) and builds the model; nobody is signed in yet. With
  // `writeLane`, the agent's writes run on a pool of their own, as in the program.
  explicit SessionRig(const QList<Account>& stored, bool writeLane = false) : accounts(stored) {
    env.writeLane = writeLane;
    QList<QJsonObject> objects;
    for (const auto& a : stored) objects.append(storedAccount(a.baseUrl, a.userId, a.label));
    env.settings.setValue("support.accounts",
                          storeText(objects, stored.isEmpty() ? QString() : stored.first().key()));
    model = std::make_unique<app::model::SessionModel>(env.env());
    app::model::SessionModelProbe::persistAccounts(*model);
  }
  ~SessionRig() {
    model->shutdown();
    env.writePool->waitForDone();
    env.pool->waitForDone();
  }

  app::model::SessionModelPrivate& d() { return app::model::SessionModelProbe::d(*model); }
  std::shared_ptr<FakeClient> client(const Account& a) { return env.core.client(a.baseUrl); }

  // Gives the account a client, a token and a profile (with the assign right).
  void signIn(const Account& a, bool assign = true) {
    d().clients.insert(a.key(), env.core.client(a.baseUrl));
    d().raiseGeneration(a.key());
    d().meByAccount.insert(a.key(), profile(a.userId, a.label, assign));
    env.keychain.set("tok", app::platform::tokenItemName(a.key()));
    app::model::SessionModelProbe::persistAccounts(*model);
    d().changed(&app::model::SessionModel::meByAccountChanged);
  }
  void signInAll() {
    for (const auto& a : accounts) signIn(a);
  }

  // "key:id" of every listed row.
  QStringList rows() const {
    QStringList out;
    for (const auto& row : model->sessions()) {
      out.append(row.accountKey + ':' + QString::number(row.session.id));
    }
    return out;
  }

  ModelTestEnvironment env;
  QList<Account> accounts;
  std::unique_ptr<app::model::SessionModel> model;
};

}  // namespace varnel::testing

// The fake support server and a model with the real core signed in to it as the agent anna:
// the end-to-end view tests' common start.
#pragma once

#include <functional>

#include "server_sign_in.h"

namespace varnel::testing {

struct SignedInServer {
  // `prepare` gives the server its data before the model starts (and signs in); the restore
  // then runs towards the main screen (see waitForMain).
  explicit SignedInServer(const std::function<void(FakeServer&)>& prepare = {})
      : agent(prepared(server, prepare), QStringLiteral("anna"), 1),
        env(agent.env),
        model(*agent.model),
        key(agent.key) {}

  bool waitForMain() { return agent.waitForMain(); }

  FakeServer server{FakeServerOptions{.relay = false}};
  ServerSignIn agent;
  ModelTestEnvironment& env;
  app::model::SessionModel& model;
  const QString& key;

 private:
  static FakeServer& prepared(FakeServer& server, const std::function<void(FakeServer&)>& prepare) {
    if (prepare) prepare(server);
    return server;
  }
};

}  // namespace varnel::testing

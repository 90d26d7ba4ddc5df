// A push registrar for tests: answers the permission request as told and hands in device tokens.
#pragma once

#include "platform/push_registrar.h"

namespace varnel::testing {

class TestPushRegistrar final : public app::platform::PushRegistrar {
  Q_OBJECT

 public:
  using PushRegistrar::PushRegistrar;

  void requestAuthorization(std::function<void(bool granted)> answer) override {
    ++authorizationRequests;
    answer(grant);
  }
  void registerForRemoteNotifications() override { ++registrations; }
  void queryAuthorization(std::function<void(bool allowed)> answer) override {
    ++authorizationQueries;
    answer(allowed);
  }

  // What the platform would deliver later.
  void deliverToken(const QByteArray& token) { Q_EMIT deviceTokenReceived(token); }
  void deliverFailure(const QString& description) { Q_EMIT registrationFailed(description); }

  bool grant = true;
  bool allowed = true;  // what a query answers
  int authorizationQueries = 0;
  int authorizationRequests = 0;
  int registrations = 0;
};

}  // namespace varnel::testing

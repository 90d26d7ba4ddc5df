// The platform's side of remote push: notification permission and the device token.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

namespace varnel::app::platform {

// The push adapter asks for notification permission after each sign-in and, once permission is
// granted, asks the registrar for a device token. The token (or the failure) arrives later
// through the registrar's signals, on the main thread.
class PushRegistrar : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Asks for permission to show notifications (alert, sound, badge); `answer` is called once,
  // on the main thread, with whether it was granted.
  virtual void requestAuthorization(std::function<void(bool granted)> answer) = 0;
  // Asks the platform for this device's push token.
  virtual void registerForRemoteNotifications() = 0;
  // Asks, without prompting, whether notifications are allowed now; `answer` is called once, on
  // the main thread.
  virtual void queryAuthorization(std::function<void(bool allowed)> answer) = 0;

 Q_SIGNALS:
  void deviceTokenReceived(const QByteArray& token);
  void registrationFailed(const QString& description);
};

// The Linux registrar. The desktop notification service needs no permission, so every request is
// granted. There is no remote push service on the Linux desktop: registration never yields a
// device token (nor a failure), so nothing is ever registered with the servers; new messages
// arrive through the live links and polling instead.
class PlatformPushRegistrar final : public PushRegistrar {
  Q_OBJECT

 public:
  using PushRegistrar::PushRegistrar;

  void requestAuthorization(std::function<void(bool granted)> answer) override;
  void registerForRemoteNotifications() override;
  void queryAuthorization(std::function<void(bool allowed)> answer) override;
};

}  // namespace varnel::app::platform

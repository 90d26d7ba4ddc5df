// The push adapter: device-token registration with the servers, local notifications and clicks.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "platform/push_session_hooks.h"

namespace varnel::app::platform {

class Notifier;
class PushRegistrar;

// The program makes one, next to its registrar and notifier, and hands it to the session model;
// everything here runs on the main thread. Neither token text is ever cleared.
class PushManager final : public QObject {
  Q_OBJECT

 public:
  using LogSink = std::function<void(const QString& line)>;

  // `registrar` and `notifier` must outlive the manager. Log lines go to the system log.
  PushManager(PushRegistrar& registrar, Notifier& notifier, QObject* parent = nullptr);

  // Where the manager's log lines go (tests); the system log by default.
  void setLogSink(LogSink sink) { log_ = std::move(sink); }

  // The text of the last device token the platform delivered.
  const std::optional<QString>& deviceTokenHex() const { return deviceTokenHex_; }

  // Links the session model, held weakly; it must implement PushSessionHooks (Q_INTERFACES).
  void attach(QObject* session);

  // After every completed sign-in or restore: asks for notification permission (and a device
  // token once granted) and registers a known token with the servers again. Returns at once.
  void onAuthDidSucceed();

  // The platform delivered this device's token. A token equal to the last one changes nothing.
  void setDeviceToken(const QByteArray& token);
  // The platform could not deliver a token: one log line, nothing else changes.
  void setFailedRegistration(const QString& description);

  // Before an account is cleared: unregisters the registered token from its server. Finishes at
  // once when this device never registered one.
  QFuture<void> onWillLogout(const PushAccount& account);

  // Whether the platform allows notifications now (no prompt); `answer` runs once on the main
  // thread, unless the manager is gone by then.
  void queryNotificationPermission(std::function<void(bool allowed)> answer);

  // Raises a local notification for a new customer message of a session; a newer one of the same
  // session on the same server replaces it. Returns at once.
  void postLocal(const QString& title, const QString& body, qint64 sessionId,
                 const QString& serverHost);

 Q_SIGNALS:
  // A local notification of a session was clicked; emitted from the event loop, never from
  // inside the notifier's own signal.
  void tapSession(qint64 sessionId, std::optional<QString> serverHost);

 private:
  void requestAuthorizationAndRegister();
  void registerIfPossible();
  void handleClick(const QVariantMap& payload);
  PushSessionHooks* hooks() const;

  PushRegistrar& registrar_;
  Notifier& notifier_;
  LogSink log_;
  QPointer<QObject> session_;
  std::optional<QString> deviceTokenHex_;
  std::optional<QString> registeredTokenHex_;
};

}  // namespace varnel::app::platform

/*
 * Joins sign-in, device tokens and notification clicks to the attached session model. A sign-in
 * asks for permission, then for a token; a sign-in or a new token also queues registerIfPossible,
 * which hands the last token to the session and remembers it once that finishes. The remembered
 * token is the one a logout unregisters. Callbacks and queued calls are tied to the manager's
 * lifetime, so they do nothing once it is gone.
 */
#include "platform/push_manager.h"

#include <QMetaObject>

#include "platform/notification_payload.h"
#include "platform/notifier.h"
#include "platform/push_environment.h"
#include "platform/push_registrar.h"
#include "platform/system_log.h"

namespace varnel::app::platform {

PushManager::PushManager(PushRegistrar& registrar, Notifier& notifier, QObject* parent)
    : QObject(parent), registrar_(registrar), notifier_(notifier), log_(&writeSystemLog) {
  connect(&registrar_, &PushRegistrar::deviceTokenReceived, this, &PushManager::setDeviceToken);
  connect(&registrar_, &PushRegistrar::registrationFailed, this,
          &PushManager::setFailedRegistration);
  // The click is handled in its own turn of the event loop, after the notifier's signal returns.
  connect(&notifier_, &Notifier::clicked, this, &PushManager::handleClick, Qt::QueuedConnection);
}

void PushManager::attach(QObject* session) {
  session_ = session;
}

// Null when no session is attached, when it has been destroyed, or when it does not declare the
// interface.
PushSessionHooks* PushManager::hooks() const {
  return qobject_cast<PushSessionHooks*>(session_.data());
}

void PushManager::onAuthDidSucceed() {
  requestAuthorizationAndRegister();
  // Needed even when the token is unchanged: setDeviceToken ignores a repeated token, so a newly
  // signed-in account would otherwise go unregistered.
  QMetaObject::invokeMethod(this, &PushManager::registerIfPossible, Qt::QueuedConnection);
}

void PushManager::requestAuthorizationAndRegister() {
  registrar_.requestAuthorization([self = QPointer<PushManager>(this)](bool granted) {
    if (!granted || self.isNull()) return;
    // The manager is the context object, so destroying it drops the queued call and self needs no
    // second check.
    QMetaObject::invokeMethod(
        self.data(), [self] { self->registrar_.registerForRemoteNotifications(); },
        Qt::QueuedConnection);
  });
}

void PushManager::registerIfPossible() {
  if (!deviceTokenHex_) return;
  PushSessionHooks* session = hooks();
  if (session == nullptr) return;
  const QString token = *deviceTokenHex_;
  // The token is copied because deviceTokenHex_ may change before the future finishes; bound to
  // this, the continuation runs on the manager's thread and not after its destruction.
  session->pushRegisterAll(token, QLatin1String(kPushPlatform)).then(this, [this, token] {
    registeredTokenHex_ = token;
  });
}

void PushManager::setDeviceToken(const QByteArray& token) {
  // An empty token names no device; registering it would only fail at every server.
  if (token.isEmpty()) return;
  const QString text = deviceTokenText(token);
  if (deviceTokenHex_ == text) return;
  deviceTokenHex_ = text;
  QMetaObject::invokeMethod(this, &PushManager::registerIfPossible, Qt::QueuedConnection);
}

void PushManager::setFailedRegistration(const QString& description) {
  log_(QStringLiteral("[VRN Push] registerForRemoteNotifications fehlgeschlagen: ") + description);
}

QFuture<void> PushManager::onWillLogout(const PushAccount& account) {
  PushSessionHooks* session = hooks();
  if (!registeredTokenHex_ || session == nullptr) return QtFuture::makeReadyFuture();
  return session->pushUnregister(*registeredTokenHex_, account);
}

void PushManager::queryNotificationPermission(std::function<void(bool allowed)> answer) {
  registrar_.queryAuthorization(
      [self = QPointer<PushManager>(this), answer = std::move(answer)](bool allowed) {
        if (!self.isNull()) answer(allowed);
      });
}

void PushManager::postLocal(const QString& title, const QString& body, qint64 sessionId,
                            const QString& serverHost) {
  notifier_.post(LocalNotification{notificationIdentifier(serverHost, sessionId), title, body,
                                   notificationPayload(sessionId, serverHost)});
}

void PushManager::handleClick(const QVariantMap& payload) {
  const std::optional<qint64> sessionId = extractSessionId(payload);
  // A click without a usable session id is dropped, while a missing host is passed on as none.
  if (!sessionId) return;
  Q_EMIT tapSession(*sessionId, extractServerHost(payload));
}

}  // namespace varnel::app::platform

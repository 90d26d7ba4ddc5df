// Push registration with the servers, unregistration at sign-out, notification routing.
#include <QPromise>

#include "model/session_model_p.h"

namespace varnel::app::model {

// Per stored account with a token: own client, pushConfig, pushRegister; "[VRN Push] " lines.
QFuture<void> SessionModel::pushRegisterAll(const QString& deviceToken, const QString& platform) {
  Q_UNUSED(deviceToken);
  Q_UNUSED(platform);
  return QtFuture::makeReadyFuture();
}

// Own client from the account's base URL and token as read at sign-out; failures ignored.
QFuture<void> SessionModel::pushUnregister(const QString& deviceToken,
                                           const platform::PushAccount& account) {
  Q_UNUSED(deviceToken);
  Q_UNUSED(account);
  return QtFuture::makeReadyFuture();
}

// Match the host to an account; another account becomes scope and active with the session
// pending (account key, id); else openById.
void SessionModel::openFromPush(int64_t sessionId, const std::optional<QString>& serverHost) {
  Q_UNUSED(sessionId);
  Q_UNUSED(serverHost);
}

// Ask the notification service; sets deviceNotificationsAllowed.
void SessionModel::refreshNotificationPermission() {}

}  // namespace varnel::app::model

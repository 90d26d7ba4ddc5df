// What the push adapter needs of the session model: registering and unregistering a device token.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

namespace varnel::app::platform {

// The account a sign-out unregisters the device token from, as it stood when the sign-out began
// (the account and its credential item may be gone by the time the unregistration runs).
struct PushAccount {
  QString accountKey;
  QString baseUrl;
  QString token;  // the account's bearer token; never logged
};

// Implemented by the session model, which declares it with Q_INTERFACES so the push adapter can
// hold the model weakly (a QPointer) and find this interface on it.
//
// Both operations are called on the main thread and return a future that finishes (never fails,
// never is cancelled) once every server has been tried; each absorbs its own failures.
class PushSessionHooks {
 public:
  virtual ~PushSessionHooks() = default;

  // Registers `deviceToken` for `platform` with every stored account whose server offers push.
  virtual QFuture<void> pushRegisterAll(const QString& deviceToken, const QString& platform) = 0;
  // Unregisters `deviceToken` from one signed-out account.
  virtual QFuture<void> pushUnregister(const QString& deviceToken, const PushAccount& account) = 0;

 protected:
  PushSessionHooks() = default;
  PushSessionHooks(const PushSessionHooks&) = default;
  PushSessionHooks& operator=(const PushSessionHooks&) = default;
};

}  // namespace varnel::app::platform

#define VARNEL_PUSH_SESSION_HOOKS_IID "de.varnel.support.PushSessionHooks"
Q_DECLARE_INTERFACE(varnel::app::platform::PushSessionHooks, VARNEL_PUSH_SESSION_HOOKS_IID)

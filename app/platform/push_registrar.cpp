/*
 * Grants both permission requests through a queued call, so the answer comes from the event loop
 * after the caller has returned, and is dropped if the registrar is destroyed first.
 */
#include "platform/push_registrar.h"

#include <QMetaObject>

namespace varnel::app::platform {

void PlatformPushRegistrar::requestAuthorization(std::function<void(bool granted)> answer) {
  QMetaObject::invokeMethod(
      this, [answer = std::move(answer)] { answer(true); }, Qt::QueuedConnection);
}

void PlatformPushRegistrar::registerForRemoteNotifications() {}

void PlatformPushRegistrar::queryAuthorization(std::function<void(bool allowed)> answer) {
  QMetaObject::invokeMethod(
      this, [answer = std::move(answer)] { answer(true); }, Qt::QueuedConnection);
}

}  // namespace varnel::app::platform

#include "model/bg_call.h"

#include <QDebug>

namespace varnel::app::model {

std::unique_ptr<QThreadPool> makeCallPool(QObject* parent) {
  auto pool = std::make_unique<QThreadPool>(parent);
  pool->setMaxThreadCount(64);
  pool->setExpiryTimeout(30000);
  return pool;
}

namespace detail {

void deliver(QPointer<QObject> receiver, std::function<void()> continuation) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  // Posted to the application object, which lives on the main thread for the whole run; the
  // receiver is looked at only there, where it is destroyed.
  QMetaObject::invokeMethod(
      app,
      [receiver, continuation = std::move(continuation)]() mutable {
        if (receiver.isNull()) return;
        try {
          continuation();
        } catch (const std::exception& error) {
          qWarning("Unerwarteter Fehler in einer Rueckmeldung: %s", error.what());
        } catch (...) {
          qWarning("Unerwarteter Fehler in einer Rueckmeldung");
        }
      },
      Qt::QueuedConnection);
}

}  // namespace detail
}  // namespace varnel::app::model

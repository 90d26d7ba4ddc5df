// The notification service the push adapter posts to and hears clicks from.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace varnel::app::platform {

struct LocalNotification {
  QString identifier;   // a later notification with the same identifier replaces this one
  QString title;        // plain text
  QString body;         // plain text
  QVariantMap payload;  // handed back by `clicked`
};

class Notifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Shows `notification` at once, with the default sound; returns at once. A refusal is not
  // reported.
  virtual void post(LocalNotification notification) = 0;

 Q_SIGNALS:
  // A notification posted here was clicked; `payload` is the one it carried.
  void clicked(const QVariantMap& payload);
};

}  // namespace varnel::app::platform

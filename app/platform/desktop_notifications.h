// Local notifications on the desktop's notification service (org.freedesktop.Notifications).
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <deque>

#include "platform/notifier.h"

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace varnel::app::platform {

// Posts notifications with the default sound and a default action, and reports clicks on them.
// Bodies are escaped for servers that read markup in them. Posts go out one at a time, in order, so
// a replacement always knows the id the server gave the notification it replaces. A post the server
// refuses, or that finds no server, is dropped without a report.
//
// Signals are accepted only from the unique bus name of the server that showed the notification
// and only for ids that server gave this object; anyone else on the bus may emit the same signal.
// When the service changes hands, what the previous server showed is forgotten.
class DesktopNotifications final : public Notifier {
  Q_OBJECT

 public:
  explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);
  ~DesktopNotifications() override;
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // The notification is sent after those posted before it. Any action on it counts as a click.
  void post(LocalNotification notification) override;

 private Q_SLOTS:
  void onActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message);
  void onNotificationClosed(uint id, uint reason, const QDBusMessage& message);

 private:
  struct Shown {
    QString identifier;
    QVariantMap payload;
    QString server;  // unique bus name of the server that gave the id
  };

  void sendNext();
  void sendNotify();
  void onCapabilities(QDBusPendingCallWatcher* watcher);
  void onNotified(QDBusPendingCallWatcher* watcher, const LocalNotification& notification);
  void forgetServer();
  const Shown* acceptedSender(uint id, const QDBusMessage& message) const;

  QDBusConnection bus_;
  QDBusServiceWatcher* serviceWatcher_;
  std::deque<LocalNotification> queue_;
  bool sending_ = false;
  bool capabilitiesKnown_ = false;
  bool bodyMarkup_ = false;
  QHash<uint, Shown> shown_;
  QHash<QString, uint> idByIdentifier_;
};

}  // namespace varnel::app::platform

/*
 * Sends queued notifications over D-Bus and turns the server's signals into clicks. One round runs
 * at a time: post() queues, sendNext() claims the round, the server's capabilities are asked for
 * if unknown, sendNotify() sends, and onNotified() records the id and starts the next round.
 * shown_ finds a notification by server id and idByIdentifier_ finds the id by the program's own
 * identifier, so the two must be kept in step. Replies and signals arrive asynchronously, so
 * either map can change between a call and its reply.
 */
#include "platform/desktop_notifications.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>

namespace varnel::app::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

const QString kAppName = QStringLiteral("VARNEL Support");
const QString kDesktopEntry = QStringLiteral("de.varnel.support");
const QString kDefaultAction = QStringLiteral("default");
const QString kDefaultActionLabel = QStringLiteral("Öffnen");
const QString kDefaultSound = QStringLiteral("message-new-instant");
constexpr int kServerDefaultTimeout = -1;

QDBusMessage methodCall(const QString& method) {
  return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

// serviceWatcher_ is built from bus_, so bus_ has to stay declared before it in the class.
DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : Notifier(parent),
      bus_(std::move(bus)),
      serviceWatcher_(
          new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this)) {
  connect(serviceWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          &DesktopNotifications::forgetServer);
  // The trailing QDBusMessage parameter makes Qt pass the message along, and acceptedSender()
  // needs its sender. The SLOT texts are matched at run time, so a changed slot signature must be
  // changed here and in the destructor too.
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(onActionInvoked(uint, QString, QDBusMessage)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
}

DesktopNotifications::~DesktopNotifications() {
  bus_.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString, QDBusMessage)));
  bus_.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
}

void DesktopNotifications::post(LocalNotification notification) {
  queue_.push_back(std::move(notification));
  sendNext();
}

void DesktopNotifications::sendNext() {
  // sending_ is cleared only in onNotified(). Each path from here must therefore end there, failed
  // calls included, or the queue stands still.
  if (sending_ || queue_.empty()) return;
  sending_ = true;
  if (capabilitiesKnown_) {
    sendNotify();
    return;
  }
  auto* watcher = new QDBusPendingCallWatcher(
      bus_.asyncCall(methodCall(QStringLiteral("GetCapabilities"))), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifications::onCapabilities);
}

void DesktopNotifications::onCapabilities(QDBusPendingCallWatcher* watcher) {
  watcher->deleteLater();
  const QDBusPendingReply<QStringList> reply = *watcher;
  // After a failed query capabilitiesKnown_ stays false, so the next notification asks again.
  if (reply.isValid()) {
    capabilitiesKnown_ = true;
    bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
  }
  // Without an answer the notification still goes out, with its body escaped to be safe.
  sendNotify();
}

void DesktopNotifications::sendNotify() {
  // Copied because the entry leaves the queue now, while its identifier and payload are needed
  // again when the reply arrives. The payload is not sent to the server.
  const LocalNotification notification = queue_.front();
  queue_.pop_front();

  // An id of 0 asks the server for a new notification; any other id replaces the one shown under
  // it.
  const uint replacesId = idByIdentifier_.value(notification.identifier, 0);
  // A server that reads markup needs "a < b" sent as "a &lt; b". One known not to read it gets the
  // plain text, since it would show the entity literally.
  const bool escape = bodyMarkup_ || !capabilitiesKnown_;
  const QString body = escape ? notification.body.toHtmlEscaped() : notification.body;
  const QVariantMap hints{{QStringLiteral("sound-name"), kDefaultSound},
                          {QStringLiteral("desktop-entry"), kDesktopEntry}};

  QDBusMessage call = methodCall(QStringLiteral("Notify"));
  // Order and types form the D-Bus signature of Notify: the id must stay unsigned, the timeout a
  // signed int, and the empty string fills the icon's place. Actions are a flat list of key and
  // label pairs.
  call << kAppName << replacesId << QString() << notification.title << body
       << QStringList{kDefaultAction, kDefaultActionLabel} << hints << kServerDefaultTimeout;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, notification](QDBusPendingCallWatcher* finished) {
            onNotified(finished, notification);
          });
}

void DesktopNotifications::onNotified(QDBusPendingCallWatcher* watcher,
                                      const LocalNotification& notification) {
  watcher->deleteLater();
  const QDBusPendingReply<uint> reply = *watcher;
  // Servers do not give out id 0, so it counts as a failure like an error reply. Either way the
  // code below frees the round for the next post.
  if (reply.isValid() && reply.value() != 0) {
    const uint id = reply.value();
    // Looked up again rather than carried over from sendNotify(), because the old notification may
    // have been closed in the meantime.
    const uint replaced = idByIdentifier_.value(notification.identifier, 0);
    // The server may answer with a new id instead of reusing the old one. If 7 was to be replaced
    // and 9 comes back, the record of 7 goes and the identifier points to 9.
    if (replaced != 0 && replaced != id) shown_.remove(replaced);
    shown_.insert(id,
                  Shown{notification.identifier, notification.payload, reply.reply().service()});
    idByIdentifier_.insert(notification.identifier, id);
  }
  sending_ = false;
  sendNext();
}

// The returned pointer leads into shown_ and holds only until that hash is changed.
const DesktopNotifications::Shown* DesktopNotifications::acceptedSender(
    uint id, const QDBusMessage& message) const {
  const auto it = shown_.constFind(id);
  if (it == shown_.constEnd() || it->server.isEmpty() || it->server != message.service()) {
    return nullptr;
  }
  return &*it;
}

void DesktopNotifications::onActionInvoked(uint id, const QString& /*actionKey*/,
                                           const QDBusMessage& message) {
  if (const Shown* shown = acceptedSender(id, message)) Q_EMIT clicked(shown->payload);
}

void DesktopNotifications::onNotificationClosed(uint id, uint /*reason*/,
                                                const QDBusMessage& message) {
  const Shown* shown = acceptedSender(id, message);
  if (shown == nullptr) return;
  // The identifier may already belong to a newer notification, so its mapping goes only if it
  // still names this id. shown_ is changed last because `shown` points into it.
  if (idByIdentifier_.value(shown->identifier) == id) idByIdentifier_.remove(shown->identifier);
  shown_.remove(id);
}

// Ids and capabilities mean nothing to the next server. queue_ and sending_ stay untouched: a call
// under way still finishes through onNotified(), which carries on with the queue.
void DesktopNotifications::forgetServer() {
  capabilitiesKnown_ = false;
  bodyMarkup_ = false;
  shown_.clear();
  idByIdentifier_.clear();
}

}  // namespace varnel::app::platform

// Desktop notifications against a small notification server on the test session's private bus.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

#include "fakes/test_push_registrar.h"
#include "platform/desktop_notifications.h"
#include "platform/notification_payload.h"
#include "platform/push_manager.h"

using namespace varnel::app::platform;

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace

// Hears the marker signal the tests use to know the client's connection has caught up.
class MarkerReceiver : public QObject {
  Q_OBJECT

 public Q_SLOTS:
  void onMarker() { Q_EMIT seen(); }

 Q_SIGNALS:
  void seen();
};

MarkerReceiver* gMarker = nullptr;  // owned by the test object

// Sends `message` from `bus`, then a marker from the same connection, and waits until the
// default session connection has delivered the marker: everything `bus` sent before it has been
// handled by then (one sender's messages arrive in order).
void sendAndSync(QDBusConnection& bus, const QDBusMessage& message) {
  QSignalSpy marker(gMarker, &MarkerReceiver::seen);
  QVERIFY(bus.send(message));
  QVERIFY(bus.send(QDBusMessage::createSignal(
      QStringLiteral("/marker"), QStringLiteral("de.varnel.Test"), QStringLiteral("Marker"))));
  QVERIFY(marker.wait());
}

QDBusMessage notificationSignal(const QString& name, const QVariantList& arguments) {
  QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, name);
  signal.setArguments(arguments);
  return signal;
}

// Answers like a notification server and records what it was asked to show.
class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Shown {
    QString appName;
    uint replacesId;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    uint id;
  };

  explicit FakeNotificationServer(const QString& connectionName, QStringList capabilities)
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)),
        capabilities_(std::move(capabilities)) {
    QVERIFY(bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots));
    QVERIFY(bus_.registerService(kService));
  }
  ~FakeNotificationServer() override {
    bus_.unregisterService(kService);
    bus_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(bus_.name());
  }

  // Emits a signal of the service and waits until the client's connection has handled it.
  void emitSignal(const QString& name, const QVariantList& arguments) {
    sendAndSync(bus_, notificationSignal(name, arguments));
  }

  QList<Shown> shown;

 public Q_SLOTS:
  QStringList GetCapabilities() { return capabilities_; }
  uint Notify(const QString& appName, uint replacesId, const QString& /*icon*/,
              const QString& summary, const QString& body, const QStringList& actions,
              const QVariantMap& hints, int /*timeout*/) {
    const uint id = replacesId != 0 ? replacesId : nextId_++;
    shown.append({appName, replacesId, summary, body, actions, hints, id});
    return id;
  }
  void CloseNotification(uint /*id*/) {}

 private:
  QDBusConnection bus_;
  QStringList capabilities_;
  uint nextId_ = 1;
};

class DesktopNotificationsTest : public QObject {
  Q_OBJECT

 private:
  MarkerReceiver marker_;

  static LocalNotification notification(const QString& identifier, const QString& body,
                                        qint64 sessionId = 1) {
    return {identifier, QStringLiteral("Titel"), body,
            notificationPayload(sessionId, QStringLiteral("host.example"))};
  }

  // Emits `name` from a bus connection that is not the notification server.
  static void emitFromIntruder(const QString& name, const QVariantList& arguments) {
    QDBusConnection intruder =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("intruder"));
    sendAndSync(intruder, notificationSignal(name, arguments));
    QDBusConnection::disconnectFromBus(intruder.name());
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    gMarker = &marker_;
    QVERIFY(QDBusConnection::sessionBus().connect(
        QString(), QStringLiteral("/marker"), QStringLiteral("de.varnel.Test"),
        QStringLiteral("Marker"), gMarker, SLOT(onMarker())));
  }

  void postsWithDefaultActionAndSound() {
    FakeNotificationServer server(QStringLiteral("server-post"), {QStringLiteral("actions")});
    DesktopNotifications notifications;
    notifications.post(
        {QStringLiteral("vrn-msg-a-1"), QStringLiteral("Kunde"), QStringLiteral("Hallo"), {}});
    QTRY_COMPARE(server.shown.size(), 1);
    const auto& shown = server.shown[0];
    QCOMPARE(shown.appName, QStringLiteral("VARNEL Support"));
    QCOMPARE(shown.replacesId, 0u);
    QCOMPARE(shown.summary, QStringLiteral("Kunde"));
    QCOMPARE(shown.body, QStringLiteral("Hallo"));
    QVERIFY(shown.actions.size() == 2 && shown.actions[0] == QLatin1String("default"));
    QCOMPARE(shown.hints.value(QStringLiteral("sound-name")).toString(),
             QStringLiteral("message-new-instant"));
  }

  // Posts go out in order, and a repost of an identifier replaces what the server showed for it,
  // even when posted before the server answered the first.
  void sameIdentifierReplaces() {
    FakeNotificationServer server(QStringLiteral("server-replace"), {});
    DesktopNotifications notifications;
    notifications.post(notification(QStringLiteral("vrn-msg-a-1"), QStringLiteral("eins")));
    notifications.post(notification(QStringLiteral("vrn-msg-a-1"), QStringLiteral("zwei")));
    notifications.post(notification(QStringLiteral("vrn-msg-b-1"), QStringLiteral("drei")));
    QTRY_COMPARE(server.shown.size(), 3);
    QCOMPARE(server.shown[0].replacesId, 0u);
    QCOMPARE(server.shown[1].replacesId, server.shown[0].id);
    QCOMPARE(server.shown[1].body, QStringLiteral("zwei"));
    QCOMPARE(server.shown[2].replacesId, 0u);
    QVERIFY(server.shown[2].id != server.shown[0].id);

    // Once the server reports the notification closed, the identifier starts afresh.
    server.emitSignal(QStringLiteral("NotificationClosed"), {server.shown[0].id, 2u});
    notifications.post(notification(QStringLiteral("vrn-msg-a-1"), QStringLiteral("vier")));
    QTRY_COMPARE(server.shown.size(), 4);
    QCOMPARE(server.shown[3].replacesId, 0u);
  }

  void bodyIsEscapedOnlyForMarkupServers_data() {
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("expectedBody");
    QTest::newRow("markup") << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                            << QStringLiteral("&lt;b&gt;Tom &amp; Jerry&lt;/b&gt; &quot;x&quot;");
    QTest::newRow("plain") << QStringList{QStringLiteral("body")}
                           << QStringLiteral("<b>Tom & Jerry</b> \"x\"");
  }
  void bodyIsEscapedOnlyForMarkupServers() {
    QFETCH(QStringList, capabilities);
    QFETCH(QString, expectedBody);
    FakeNotificationServer server(QStringLiteral("server-markup"), capabilities);
    DesktopNotifications notifications;
    notifications.post({QStringLiteral("id"),
                        QStringLiteral("<i>Titel</i>"),
                        QStringLiteral("<b>Tom & Jerry</b> \"x\""),
                        {}});
    QTRY_COMPARE(server.shown.size(), 1);
    QCOMPARE(server.shown[0].body, expectedBody);
    QCOMPARE(server.shown[0].summary, QStringLiteral("<i>Titel</i>"));
  }

  void clickReportsThePayload() {
    FakeNotificationServer server(QStringLiteral("server-click"), {});
    DesktopNotifications notifications;
    QSignalSpy clicked(&notifications, &Notifier::clicked);
    notifications.post(notification(QStringLiteral("vrn-msg-a-7"), QStringLiteral("x"), 7));
    notifications.post(notification(QStringLiteral("vrn-msg-a-8"), QStringLiteral("x"), 8));
    QTRY_COMPARE(server.shown.size(), 2);

    server.emitSignal(QStringLiteral("ActionInvoked"),
                      {server.shown[1].id, QStringLiteral("default")});
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(extractSessionId(clicked[0][0].toMap()), std::optional<qint64>(8));
  }

  void signalsOfOthersAreIgnored() {
    FakeNotificationServer server(QStringLiteral("server-others"), {});
    DesktopNotifications notifications;
    QSignalSpy clicked(&notifications, &Notifier::clicked);
    notifications.post(notification(QStringLiteral("vrn-msg-a-7"), QStringLiteral("x"), 7));
    QTRY_COMPARE(server.shown.size(), 1);
    const uint id = server.shown[0].id;

    // Another bus client imitating the server, with an id this process did post.
    emitFromIntruder(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
    emitFromIntruder(QStringLiteral("NotificationClosed"), {id, 2u});
    // The server itself, with an id this process never posted.
    server.emitSignal(QStringLiteral("ActionInvoked"), {id + 100, QStringLiteral("default")});
    QCOMPARE(clicked.size(), 0);
    // A real click still arrives; the intruder's close changed nothing.
    server.emitSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(extractSessionId(clicked[0][0].toMap()), std::optional<qint64>(7));
  }

  // A new owner of the service knows nothing of what the old one showed: its signals for the old
  // ids are not clicks, and it is asked for its own capabilities.
  void serviceChangingHandsForgetsTheOldServer() {
    DesktopNotifications notifications;
    QSignalSpy clicked(&notifications, &Notifier::clicked);
    uint oldId = 0;
    {
      FakeNotificationServer first(QStringLiteral("server-first"), {});
      notifications.post(notification(QStringLiteral("vrn-msg-a-1"), QStringLiteral("<x>")));
      QTRY_COMPARE(first.shown.size(), 1);
      QCOMPARE(first.shown[0].body, QStringLiteral("<x>"));
      oldId = first.shown[0].id;
    }
    FakeNotificationServer second(QStringLiteral("server-second"), {QStringLiteral("body-markup")});
    second.emitSignal(QStringLiteral("ActionInvoked"), {oldId, QStringLiteral("default")});
    QCOMPARE(clicked.size(), 0);

    notifications.post(notification(QStringLiteral("vrn-msg-a-1"), QStringLiteral("<x>")));
    QTRY_COMPARE(second.shown.size(), 1);
    QCOMPARE(second.shown[0].replacesId, 0u);
    QCOMPARE(second.shown[0].body, QStringLiteral("&lt;x&gt;"));
  }

  void noServerDropsThePost() {
    DesktopNotifications notifications;
    notifications.post(notification(QStringLiteral("vrn-msg-a-1"), QStringLiteral("x")));
    // A server that appears later gets later posts: the failed post did not stall the queue.
    FakeNotificationServer server(QStringLiteral("server-late"), {});
    notifications.post(notification(QStringLiteral("vrn-msg-a-2"), QStringLiteral("y")));
    QTRY_VERIFY(!server.shown.isEmpty() && server.shown.last().body == QLatin1String("y"));
  }

  // The whole path: a local notification of the push adapter, clicked, reaches the handler with
  // the session id and the server host.
  void clickRoutesSessionAndHost() {
    FakeNotificationServer server(QStringLiteral("server-route"), {QStringLiteral("body-markup")});
    DesktopNotifications notifications;
    varnel::testing::TestPushRegistrar registrar;
    PushManager push(registrar, notifications);
    std::optional<std::pair<qint64, std::optional<QString>>> tapped;
    QObject::connect(&push, &PushManager::tapSession,
                     [&](qint64 sessionId, std::optional<QString> host) {
                       tapped.emplace(sessionId, std::move(host));
                     });

    push.postLocal(QStringLiteral("Eins — Kunde"), QStringLiteral("Neue Nachricht"), 4711,
                   QStringLiteral("support.example:8443"));
    push.postLocal(QStringLiteral("Eins — Kunde"), QStringLiteral("noch eine"), 4711,
                   QStringLiteral("support.example:8443"));
    QTRY_COMPARE(server.shown.size(), 2);
    QCOMPARE(server.shown[1].replacesId, server.shown[0].id);

    server.emitSignal(QStringLiteral("ActionInvoked"),
                      {server.shown[1].id, QStringLiteral("default")});
    QTRY_VERIFY(tapped.has_value());
    QCOMPARE(tapped->first, 4711);
    QCOMPARE(tapped->second, std::optional<QString>(QStringLiteral("support.example:8443")));
  }
};

QTEST_GUILESS_MAIN(DesktopNotificationsTest)
#include "tst_desktop_notifications.moc"

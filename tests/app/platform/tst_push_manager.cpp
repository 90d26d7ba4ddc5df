// The push adapter's registration logic, token handling, local notifications and click routing.
#include <QCoreApplication>
#include <QPromise>
#include <QTest>
#include <memory>

#include "fakes/recording_notifier.h"
#include "fakes/test_push_registrar.h"
#include "platform/notification_payload.h"
#include "platform/push_environment.h"
#include "platform/push_manager.h"

using namespace varnel::app::platform;
using varnel::testing::RecordingNotifier;
using varnel::testing::TestPushRegistrar;

// Needed for the host column of the click test, as addColumn takes only declared meta-types.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Runs every queued call, including those queued while running.
void drain() {
  // Only posted events are delivered, so work that hangs on a timer would not show up after this
  // call.
  for (int i = 0; i < 10; ++i) QCoreApplication::sendPostedEvents();
}

}  // namespace

// Stands in for the session model: records what it is asked to do.
class FakeSession : public QObject, public PushSessionHooks {
  Q_OBJECT
  Q_INTERFACES(varnel::app::platform::PushSessionHooks)

 public:
  // The call is recorded before the result is chosen, so a test sees it even while the run is
  // held. By default the future is already finished; with holdRegistrations set it stays open
  // until finishHeld().
  QFuture<void> pushRegisterAll(const QString& deviceToken, const QString& platform) override {
    registrations.append({deviceToken, platform});
    if (!holdRegistrations) return QtFuture::makeReadyFuture();
    // The promise has to be kept: destroying a QPromise that has not finished cancels its future,
    // and the run would then look cancelled instead of still going on.
    held.push_back(std::make_unique<QPromise<void>>());
    held.back()->start();
    return held.back()->future();
  }
  QFuture<void> pushUnregister(const QString& deviceToken, const PushAccount& account) override {
    // Of the account only its key is recorded, which is enough to tell which account was signed
    // out.
    unregistrations.append({deviceToken, account.accountKey});
    return QtFuture::makeReadyFuture();
  }

  // Finishes the runs first and drops the promises afterwards, so that none of their futures is
  // cancelled. Runs started later collect in the emptied list.
  void finishHeld() {
    for (auto& promise : held) promise->finish();
    held.clear();
  }

  // Pairs of token text and platform, in the order of the calls.
  QList<std::pair<QString, QString>> registrations;
  // Pairs of token text and account key, in the order of the calls.
  QList<std::pair<QString, QString>> unregistrations;
  bool holdRegistrations = false;
  std::vector<std::unique_ptr<QPromise<void>>> held;
};

// Each test joins a PushManager to a registrar and a notifier, in most cases also to a
// FakeSession, and then drains the queue before it looks at what they recorded. The registrar and
// notifier are passed by reference and declared before the manager, so they are destroyed after
// it.
class PushManagerTest : public QObject {
  Q_OBJECT

  const QByteArray token_ = QByteArray::fromHex("0a1b2c3d");
  // Has to stay the lower-case hex text of token_, since the tests hand over the bytes and expect
  // this text back.
  const QString tokenText_ = QStringLiteral("0a1b2c3d");
  const PushAccount account_{QStringLiteral("https://eins.example#7"),
                             QStringLiteral("https://eins.example"), QStringLiteral("geheim")};

 private Q_SLOTS:
  void tokenAfterSignInIsRegistered() {
    TestPushRegistrar registrar;
    RecordingNotifier notifier;
    PushManager push(registrar, notifier);
    FakeSession session;
    push.attach(&session);

    // A sign-in asks for permission, and the grant leads to the registration with the system. The
    // session is called only once a token is there as well.
    push.onAuthDidSucceed();
    drain();
    QCOMPARE(registrar.authorizationRequests, 1);
    QCOMPARE(registrar.registrations, 1);
    QVERIFY(session.registrations.isEmpty());  // no token yet

    registrar.deliverToken(token_);
    // The token text can be read as soon as the token is delivered; the session's call is looked
    // for only after the queue has been drained.
    QCOMPARE(push.deviceTokenHex(), std::optional<QString>(tokenText_));
    drain();
    QCOMPARE(session.registrations,
             (QList<std::pair<QString, QString>>{{tokenText_, QStringLiteral("apns")}}));

    // The same token again changes nothing; every completed sign-in registers it again.
    registrar.deliverToken(token_);
    drain();
    QCOMPARE(session.registrations.size(), 1);
    push.onAuthDidSucceed();
    drain();
    // The second delivery of the same token added nothing, so this call comes from the sign-in
    // alone.
    QCOMPARE(session.registrations.size(), 2);
    // A new token is registered at once.
    push.setDeviceToken(QByteArray::fromHex("ff"));
    drain();
    QCOMPARE(session.registrations.size(), 3);
    QCOMPARE(session.registrations.last().first, QStringLiteral("ff"));
  }

  // A token that arrives before any session is attached is kept. Attaching a session does not send
  // it; the next completed sign-in does.
  void tokenWithoutSessionWaitsForTheNextSignIn() {
    TestPushRegistrar registrar;
    RecordingNotifier notifier;
    PushManager push(registrar, notifier);
    push.setDeviceToken(token_);
    drain();

    FakeSession session;
    push.attach(&session);
    drain();
    QVERIFY(session.registrations.isEmpty());
    push.onAuthDidSucceed();
    drain();
    QCOMPARE(session.registrations.size(), 1);

    // A session that is gone is not called.
    auto gone = std::make_unique<FakeSession>();
    // Attaching replaces the earlier session. Once the new one is destroyed the manager has no
    // session at all and does not fall back to the first, whose count therefore stays at 1.
    push.attach(gone.get());
    gone.reset();
    push.onAuthDidSucceed();
    drain();
    QCOMPARE(session.registrations.size(), 1);
  }

  // Refused permission stops only the registration with the system. A token that is already known
  // still goes to the session: once when it is set and once more at the sign-in.
  void deniedPermissionStillRegistersAKnownToken() {
    TestPushRegistrar registrar;
    registrar.grant = false;
    RecordingNotifier notifier;
    PushManager push(registrar, notifier);
    FakeSession session;
    push.attach(&session);
    push.setDeviceToken(token_);
    drain();
    QCOMPARE(session.registrations.size(), 1);
    push.onAuthDidSucceed();
    drain();
    QCOMPARE(registrar.registrations, 0);
    QCOMPARE(session.registrations.size(), 2);
  }

  void emptyTokenIsIgnored() {
    TestPushRegistrar registrar;
    RecordingNotifier notifier;
    PushManager push(registrar, notifier);
    FakeSession session;
    push.attach(&session);
    // Were the empty token kept, the sign-in below would register an empty text with the session.
    push.setDeviceToken({});
    push.onAuthDidSucceed();
    drain();
    QVERIFY(!push.deviceTokenHex());
    QVERIFY(session.registrations.isEmpty());
  }

  // Unregistration only after a registration run has finished, with the token of that run.
  void logoutUnregistersOnlyARegisteredToken() {
    TestPushRegistrar registrar;
    RecordingNotifier notifier;
    PushManager push(registrar, notifier);
    FakeSession session;
    session.holdRegistrations = true;
    push.attach(&session);

    // With nothing registered the returned future is already finished, so a logout that waits for
    // it is not held up.
    QFuture<void> none = push.onWillLogout(account_);
    QVERIFY(none.isFinished());
    QVERIFY(session.unregistrations.isEmpty());

    push.setDeviceToken(token_);
    drain();
    QCOMPARE(session.registrations.size(), 1);
    // The token is known and its run has begun, but only a finished run counts as registered, so
    // there is still nothing to take back.
    QVERIFY(push.onWillLogout(account_).isFinished());
    QVERIFY(session.unregistrations.isEmpty());  // the run has not finished yet

    session.finishHeld();
    // Gives the manager the chance to learn through the event loop that the run has ended, before
    // the next logout depends on it.
    drain();
    QFuture<void> done = push.onWillLogout(account_);
    QVERIFY(done.isFinished());
    QCOMPARE(session.unregistrations,
             (QList<std::pair<QString, QString>>{{tokenText_, account_.accountKey}}));
    // The token stays registered for the other accounts.
    push.onWillLogout(account_);
    QCOMPARE(session.unregistrations.size(), 2);
  }

  void failedRegistrationWritesOneLiteralLine() {
    TestPushRegistrar registrar;
    RecordingNotifier notifier;
    PushManager push(registrar, notifier);
    QStringList lines;
    push.setLogSink([&](const QString& line) { lines.append(line); });
    // Set before the failure so that the last check can show that a failed registration leaves a
    // known token in place.
    push.setDeviceToken(token_);
    // The %s is there on purpose: the reason has to be copied into the line as it stands and never
    // be used as a format string.
    registrar.deliverFailure(QStringLiteral("kein Dienst (100%s)"));
    QCOMPARE(lines,
             QStringList{QStringLiteral(
                 "[VRN Push] registerForRemoteNotifications fehlgeschlagen: kein Dienst (100%s)")});
    QCOMPARE(push.deviceTokenHex(), std::optional<QString>(tokenText_));
  }

  void postLocalCarriesIdentifierAndPayload() {
    TestPushRegistrar registrar;
    RecordingNotifier notifier;
    PushManager push(registrar, notifier);
    push.postLocal(QStringLiteral("Titel"), QStringLiteral("Text"), 42,
                   QStringLiteral("support.example:8443"));
    // Same title, text and session id as before; only the host differs, and that alone has to give
    // another identifier.
    push.postLocal(QStringLiteral("Titel"), QStringLiteral("Text"), 42,
                   QStringLiteral("b.example"));
    QCOMPARE(notifier.posted.size(), 2);
    // The reference points into the notifier's list, so nothing more may be posted while it is in
    // use.
    const LocalNotification& first = notifier.posted[0];
    QCOMPARE(first.identifier, QStringLiteral("vrn-msg-support.example:8443-42"));
    QCOMPARE(first.title, QStringLiteral("Titel"));
    QCOMPARE(first.body, QStringLiteral("Text"));
    QCOMPARE(first.payload.value(QStringLiteral("session_id")).toLongLong(), 42);
    QCOMPARE(first.payload.value(QStringLiteral("server_host")).toString(),
             QStringLiteral("support.example:8443"));
    QVERIFY(notifier.posted[1].identifier != first.identifier);
  }

  void clickCallsTheHandlerLater_data() {
    QTest::addColumn<QVariantMap>("payload");
    QTest::addColumn<bool>("called");
    QTest::addColumn<qint64>("sessionId");
    QTest::addColumn<std::optional<QString>>("host");
    QTest::newRow("local") << notificationPayload(42, QStringLiteral("a.example")) << true
                           << qint64(42) << std::optional<QString>(QStringLiteral("a.example"));
    // A missing host does not stop the click. The handler is called with an empty optional, and
    // the text "42" arrives as the number 42.
    QTest::newRow("no host") << QVariantMap{{QStringLiteral("session_id"), QStringLiteral("42")}}
                             << true << qint64(42) << std::optional<QString>();
    // Both values are found inside aps, and the host arrives lower-cased.
    QTest::newRow("inside aps") << QVariantMap{{QStringLiteral("aps"),
                                                QVariantMap{{QStringLiteral("session_id"), 9},
                                                            {QStringLiteral("server_host"),
                                                             QStringLiteral("B.Example")}}}}
                                << true << qint64(9)
                                << std::optional<QString>(QStringLiteral("b.example"));
    // Without a session id there is nothing to open and the handler is not called. The 0 and the
    // empty host only fill the columns and are not compared.
    QTest::newRow("no session id")
        << QVariantMap{{QStringLiteral("server_host"), QStringLiteral("a.example")}} << false
        << qint64(0) << std::optional<QString>();
  }
  void clickCallsTheHandlerLater() {
    QFETCH(QVariantMap, payload);
    QFETCH(bool, called);
    QFETCH(qint64, sessionId);
    QFETCH(std::optional<QString>, host);
    TestPushRegistrar registrar;
    RecordingNotifier notifier;
    PushManager push(registrar, notifier);
    QList<std::pair<qint64, std::optional<QString>>> taps;
    // The handler is an ordinary signal connection, so each call is recorded with both of its
    // values and an unexpected second call would show up as well.
    QObject::connect(&push, &PushManager::tapSession,
                     [&](qint64 id, std::optional<QString> serverHost) {
                       taps.append({id, serverHost});
                     });
    notifier.click(payload);
    QVERIFY(taps.isEmpty());  // not inside the notifier's signal
    drain();
    if (called) {
      QCOMPARE(taps, (QList<std::pair<qint64, std::optional<QString>>>{{sessionId, host}}));
    } else {
      QVERIFY(taps.isEmpty());
    }
  }

  void clickWithoutHandlerDoesNothing() {
    TestPushRegistrar registrar;
    RecordingNotifier notifier;
    PushManager push(registrar, notifier);
    notifier.click(notificationPayload(1, QStringLiteral("a.example")));
    drain();  // must not crash
  }

  // On Linux the permission is granted but no device token ever comes, so nothing is registered.
  void platformRegistrarNeverYieldsAToken() {
    // This is the real registrar for the platform, not the test one, so its answer comes through
    // the event loop.
    PlatformPushRegistrar registrar;
    RecordingNotifier notifier;
    PushManager push(registrar, notifier);
    FakeSession session;
    push.attach(&session);
    bool answered = false;
    // The flag takes the granted value itself, so the later check proves both that an answer came
    // and that it was yes.
    registrar.requestAuthorization([&](bool granted) { answered = granted; });
    QVERIFY(!answered);  // answered from the event loop
    push.onAuthDidSucceed();
    drain();
    QVERIFY(answered);
    QVERIFY(!push.deviceTokenHex());
    QVERIFY(session.registrations.isEmpty());
    // A logout without any token ends at once and asks the session for nothing.
    QVERIFY(push.onWillLogout(account_).isFinished());
    QVERIFY(session.unregistrations.isEmpty());
    QCOMPARE(pushEnvironment(), QStringLiteral("production"));
  }
};

QTEST_GUILESS_MAIN(PushManagerTest)
#include "tst_push_manager.moc"

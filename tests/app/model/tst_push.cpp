// Push registration with the servers, unregistration at sign-out, notification routing and the
// notification permission.
#include <QSignalSpy>
#include <QTest>

#include "session_rig.h"

using namespace varnel::app::model;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiPushConfig;
using varnel::app::bindings::FfiSessionList;
using namespace varnel::testing;
using namespace std::chrono_literals;

namespace {

// The four base URLs differ on purpose: B has a port and a path, which host matching must cope
// with, and D has a percent sign, which a log line must not take for a format.
const SessionRig::Account kA{QStringLiteral("https://a.example"), 1, QStringLiteral("Alpha")};
const SessionRig::Account kB{QStringLiteral("https://b.example:8443/support"), 2,
                             QStringLiteral("Beta")};
const SessionRig::Account kC{QStringLiteral("https://c.example"), 3, QStringLiteral("Gamma")};
const SessionRig::Account kD{QStringLiteral("https://d.example/50%25"), 4, QStringLiteral("Delta")};

// Only the first field, the switch for push, matters in these tests; the other three stay empty.
FfiPushConfig pushOn() {
  return FfiPushConfig{true, {}, {}, {}};
}

// Recorded calls read like "pushRegister(ff, fcm, ...)", so matching by prefix keeps the arguments
// for comparison. The prefix "pushRegister" does not catch "pushUnregister".
QStringList callsOf(SessionRig& rig, const SessionRig::Account& a, const QString& prefix) {
  QStringList found;
  for (const QString& call : rig.client(a)->calls()) {
    if (call.startsWith(prefix)) found.append(call);
  }
  return found;
}

}  // namespace

// Each test sets up a SessionRig with the stored accounts and signs in those that should have a
// client. It then looks at the calls, log lines, keychain and model state that a token, a click or
// a sign-out leaves behind.
class PushTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // No token: skipped silently; push disabled: one line; working: one registration. A later
  // sign-out unregisters with that account's token and base URL as they stood.
  void registersWhereOfferedAndUnregistersAtSignOut() {
    // A is stored but never signed in, which makes it the account that is skipped without a line.
    SessionRig rig({kA, kB, kC});
    rig.signIn(kB);
    rig.signIn(kC);
    // Gives C a token that can be recognised later in the clients the core was asked to make.
    rig.env.keychain.set("tok-c", varnel::app::platform::tokenItemName(kC.key()));
    rig.client(kB)->answer("pushConfig", FfiPushConfig{false, {}, {}, {}});
    rig.client(kC)->answer("pushConfig", pushOn());
    // The token's arrival alone starts the registration. Its bytes 0x01 and 0xab appear in the
    // calls as the hex text "01ab".
    rig.env.registrar.deliverToken(QByteArray::fromHex("01ab"));
    rig.env.settle();

    QStringList pushLines;
    for (const QString& line : rig.env.logLines) {
      if (line.startsWith("[VRN Push] ")) pushLines.append(line);
    }
    // One line for three accounts: neither the skipped A nor the successful C writes any.
    QCOMPARE(pushLines, QStringList{"[VRN Push] https://b.example:8443/support bietet keinen Push "
                                    "an — nicht registriert."});
    QCOMPARE(rig.client(kA)->callCount("pushConfig"), 0);
    QCOMPARE(callsOf(rig, kB, "pushRegister"), QStringList());
    QCOMPARE(callsOf(rig, kC, "pushRegister"),
             QStringList{"pushRegister(01ab, apns, testrechner, production)"});
    // The registration used clients of its own, made with each account's token.
    QCOMPARE(rig.env.core.madeClients.last().baseUrl, kC.baseUrl);
    QCOMPARE(rig.env.core.madeClients.last().token, std::optional<QString>("tok-c"));

    rig.model->logout(kC.key());
    // The token has left the keychain as soon as logout() returns, before the event loop has run.
    // The unregistration below can therefore use "tok-c" only if it was read beforehand.
    QVERIFY(!rig.env.keychain.get(varnel::app::platform::tokenItemName(kC.key())));
    rig.env.settle();
    QCOMPARE(callsOf(rig, kC, "pushUnregister"), QStringList{"pushUnregister(01ab)"});
    QCOMPARE(rig.env.core.madeClients.last().token, std::optional<QString>("tok-c"));
    const QStringList calls = rig.client(kC)->calls();
    // Unregistering must come before the server's logout. Should logout be missing, lastIndexOf
    // gives -1 and the check fails as well.
    QVERIFY(calls.indexOf("pushUnregister(01ab)") < calls.lastIndexOf("logout"));
  }

  // A failed configuration fetch reads like a disabled one; a failed registration writes its
  // own line, taken literally; the run goes on with the next account either way.
  void failuresWriteOneLineEachAndTheRunGoesOn() {
    SessionRig rig({kA, kD, kC});
    // C, the one account that works, comes last, so its registration shows that the run got past
    // both failures.
    for (const auto& a : {kA, kD, kC}) rig.signIn(a);
    rig.client(kA)->fail("pushConfig", FfiApiError(FfiApiError::Kind::Network, "weg"));
    rig.client(kD)->answer("pushConfig", pushOn());
    // The "%s" here and the "%25" in D's base URL must turn up unchanged in the log line.
    rig.client(kD)->fail("pushRegister", FfiApiError(FfiApiError::Kind::Server, "kaputt %s"));
    rig.client(kC)->answer("pushConfig", pushOn());
    bool finished = false;
    rig.model->pushRegisterAll("ff", "fcm").then([&] { finished = true; });
    QVERIFY(rig.env.waitFor([&] { return finished; }));
    QCOMPARE(
        rig.env.logLines.filter("[VRN Push]"),
        (QStringList{
            "[VRN Push] https://a.example bietet keinen Push an — nicht registriert.",
            "[VRN Push] Registrierung bei https://d.example/50%25 fehlgeschlagen: kaputt %s"}));
    // Another platform sends no push environment.
    QCOMPARE(callsOf(rig, kC, "pushRegister"),
             QStringList{"pushRegister(ff, fcm, testrechner, -)"});
  }

  // With no earlier registration there is nothing to take back, but the logout itself still goes
  // to the server once.
  void aSignOutWithoutRegistrationSendsNothing() {
    SessionRig rig({kA});
    rig.signIn(kA);
    rig.model->logout(kA.key());
    rig.env.settle();
    QVERIFY(callsOf(rig, kA, "pushUnregister").isEmpty());
    QCOMPARE(rig.client(kA)->callCount("logout"), 1);
  }

  // Each row gives the host and session of a click, then what should follow: the account the
  // session opens under, the displayed scope, the store's active account and whether the session
  // is left pending.
  void routing_data() {
    QTest::addColumn<std::optional<QString>>("host");
    QTest::addColumn<int>("sessionId");
    QTest::addColumn<QString>("openedUnder");  // empty: nothing opened
    QTest::addColumn<std::optional<QString>>("scope");
    QTest::addColumn<QString>("active");
    QTest::addColumn<bool>("pending");

    const std::optional<QString> none;
    // Without a usable host the click goes to the active account. Session 11 exists only on A, so
    // opening it proves that A was asked.
    QTest::newRow("no host") << none << 11 << kA.key() << none << kA.key() << false;
    QTest::newRow("empty host") << std::optional<QString>("") << 11 << kA.key() << none << kA.key()
                                << false;
    QTest::newRow("unknown host") << std::optional<QString>("x.example") << 11 << kA.key() << none
                                  << kA.key() << false;
    QTest::newRow("the active account")
        << std::optional<QString>("a.example") << 5 << kA.key() << none << kA.key() << false;
    QTest::newRow("another account with a client")
        << std::optional<QString>("b.EXAMPLE:8443") << 5 << kB.key()
        << std::optional<QString>(kB.key()) << kB.key() << false;
    // C is stored but has no client. The scope and the active account already change, while the
    // session has to wait for a sign-in.
    QTest::newRow("a stored account without a client")
        << std::optional<QString>("c.example") << 5 << QString() << std::optional<QString>(kC.key())
        << kC.key() << true;
  }
  void routing() {
    QFETCH(std::optional<QString>, host);
    QFETCH(int, sessionId);
    QFETCH(QString, openedUnder);
    QFETCH(std::optional<QString>, scope);
    QFETCH(QString, active);
    QFETCH(bool, pending);

    SessionRig rig({kA, kB, kC});
    rig.signIn(kA);
    rig.signIn(kB);
    // The rows count on A as the active account, so it is set here after both sign-ins.
    rig.d().activeKey = kA.key();
    // Session 5 exists on A and on B; 11 only on A.
    rig.client(kA)->answer("sessionList", FfiSessionList{{session(5), session(11)}, 0});
    rig.client(kB)->answer("sessionList", FfiSessionList{{session(5)}, 0});
    // C would list session 5 if asked, so the session stays closed for want of a client and not
    // because it is missing.
    rig.client(kC)->answer("sessionList", FfiSessionList{{session(5)}, 0});

    rig.model->openFromPush(sessionId, host);
    rig.env.settle();
    if (openedUnder.isEmpty()) {
      QVERIFY(!rig.model->selected());
    } else {
      QVERIFY(rig.model->selected());
      QCOMPARE(rig.model->selected()->id, int64_t(sessionId));
      QCOMPARE(rig.model->selectedAccountKey(), openedUnder);
    }
    QCOMPARE(rig.model->displayKey(), scope);
    QCOMPARE(rig.d().accountStore->active()->key, active);
    QCOMPARE(rig.d().pendingPushSession.has_value(), pending);
    if (pending) {
      // The pending entry names the account as well as the session, since the same id can exist on
      // several servers.
      QCOMPARE(*rig.d().pendingPushSession, SessionModel::PendingPushSession(kC.key(), 5));
    }
  }

  // The pending session waits for its own account's sign-in; another sign-in leaves it, and a
  // later click replaces it.
  void aPendingSessionIsTakenByItsOwnSignInOnly() {
    SessionRig rig({kA, kB, kC});
    rig.signIn(kA);
    rig.d().activeKey = kA.key();
    rig.client(kC)->answer("sessionList", FfiSessionList{{session(5), session(6)}, 0});
    // B also lists session 6. If B's sign-in took the pending session by its id alone, it would
    // open here and the test would notice.
    rig.client(kB)->answer("sessionList", FfiSessionList{{session(6)}, 0});
    rig.client(kB)->answer("me", profile(2, "Beta"));
    rig.client(kC)->answer("me", profile(3, "Gamma"));
    rig.model->openFromPush(5, QStringLiteral("c.example"));
    rig.model->openFromPush(6, QStringLiteral("c.example"));
    rig.env.settle();
    // Two clicks came in for C, 5 and then 6; only the later one is kept.
    QCOMPARE(*rig.d().pendingPushSession, SessionModel::PendingPushSession(kC.key(), 6));

    // B signs in (its account is made the store's active one, as a sign-in form would).
    rig.d().accountStore->setActive(kB.key());
    SessionModelProbe::afterAuth(*rig.model, rig.client(kB), kB.baseUrl, "tok-b");
    rig.env.settle();
    // Moves the test clock on, so that work due within five seconds of B's sign-in has run before
    // the pending session is checked.
    rig.env.clock.advance(5s);
    rig.env.settle();
    QVERIFY(rig.model->clientKeys().contains(kB.key()));
    QVERIFY(rig.d().pendingPushSession.has_value());
    QVERIFY(!rig.model->selected());

    rig.d().accountStore->setActive(kC.key());
    SessionModelProbe::afterAuth(*rig.model, rig.client(kC), kC.baseUrl, "tok-c");
    rig.env.settle();
    QVERIFY(!rig.d().pendingPushSession.has_value());
    QVERIFY(rig.model->selected());
    QCOMPARE(rig.model->selected()->id, int64_t(6));
    QCOMPARE(rig.model->selectedAccountKey(), kC.key());
  }

  // The permission has three states: no value until the first query, then false or true. The
  // signal fires for each of the two changes, from none to false and from false to true.
  void notificationPermission() {
    SessionRig rig({kA});
    // This tests for a missing value, not for false; a refused permission would be an optional
    // that holds false.
    QVERIFY(!rig.model->deviceNotificationsAllowed());
    QSignalSpy changed(rig.model.get(), &SessionModel::deviceNotificationsAllowedChanged);
    rig.env.registrar.allowed = false;
    rig.model->refreshNotificationPermission();
    rig.env.settle();
    QCOMPARE(rig.model->deviceNotificationsAllowed(), std::optional<bool>(false));
    rig.env.registrar.allowed = true;
    rig.model->refreshNotificationPermission();
    rig.env.settle();
    QCOMPARE(rig.model->deviceNotificationsAllowed(), std::optional<bool>(true));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(rig.env.registrar.authorizationQueries, 2);
    QCOMPARE(rig.env.registrar.authorizationRequests, 0);  // asking never prompts
  }
};

QTEST_GUILESS_MAIN(PushTest)
#include "tst_push.moc"

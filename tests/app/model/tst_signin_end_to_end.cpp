// Sign-in against the real core and the fake support server: password, code, phone approval and
// pairing over TLS.
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "bindings/functions.h"
#include "fakes/core_test_hooks.h"
#include "fakes/model_test_environment.h"
#include "model/clock.h"
#include "model/core_services.h"
#include "model/session_model.h"
#include "testing/fake_server.h"
#include "varnel/core.h"

using namespace varnel::app::model;
using varnel::testing::FakeServer;
using varnel::testing::FakeServerOptions;
using varnel::testing::ModelTestEnvironment;
using namespace std::chrono_literals;

namespace {

// Milliseconds. It is only an upper limit, as the waits end as soon as their condition holds.
constexpr int kWait = 20000;

// Lets the core trust the server's test authority; false in a build without the test hooks.
bool trustTestAuthority(const FakeServer& server) {
  // Call this before the first TLS connection. Tests skip themselves when it returns false.
  return varnel::testing::trustTestAuthority(server.ca_pem());
}

// Uses the core's own normalization, so expected addresses are compared in the form in which
// accounts store them.
QString normalized(const std::string& url) {
  return varnel::app::bindings::normalizeBaseUrl(QString::fromStdString(url));
}

// A model on the real core; the fake clock stands past the splash time unless real time is asked.
struct Rig {
  // Real time is needed where the poller has to fire by itself. Otherwise the fake clock is moved
  // past the splash time once and then stands still; moving it has no effect on a model that runs
  // on the steady clock.
  explicit Rig(bool realTime = false) {
    ModelEnvironment e = env.env();
    e.core = &core;
    if (realTime) {
      e.clock = &steady;
      e.timers = &qtTimers;
    }
    model = std::make_unique<SessionModel>(e);
    env.clock.advance(10s);
  }
  ~Rig() {
    // Let the calls of the later sign-in steps finish before the server goes.
    model->shutdown();
    env.pool->waitForDone();
  }
  bool waitForMain(int timeoutMs = kWait) {
    // Both conditions are needed: the phase alone could be reached while the sign-in is still
    // finishing.
    return env.waitFor(
        [&] { return model->phase() == SessionModel::Phase::main && !model->busy(); }, timeoutMs);
  }
  bool waitIdle() {
    return env.waitFor([&] { return !model->busy(); }, kWait);
  }

  ModelTestEnvironment env;
  BoundCoreServices core;
  SteadyClock steady;
  QtTimerSource qtTimers;
  // Declared last and so destroyed first, since the model holds pointers to the core, clock and
  // timers above it.
  std::unique_ptr<SessionModel> model;
};

}  // namespace

// Each test starts a server and then a Rig, in that order, so the Rig is torn down first and its
// open calls still find a server. Actions go through the model as a user's would, while the
// server's control calls play the other side, such as the phone that approves. Results are read
// from the model after a bounded wait.
class SignInEndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void aPasswordSignInReachesTheMainScreen() {
    FakeServer server({.relay = false});
    Rig rig;
    rig.model->loginPassword(QString::fromStdString(server.base_url()), "anna", "passwort1");
    QVERIFY(rig.model->busy());
    QVERIFY(rig.waitForMain());
    QCOMPARE(rig.model->me()->user.name, QStringLiteral("Anna Alt"));
    QCOMPARE(rig.model->accounts().value(0).baseUrl, normalized(server.base_url()));
  }

  void aCodeAgentSignsInAfterTwoWrongCodes() {
    FakeServer server({.relay = false});
    Rig rig;
    const QString base = QString::fromStdString(server.base_url());
    rig.model->loginPassword(base, "bernd", "passwort2");
    QVERIFY(rig.waitIdle());
    QVERIFY(rig.model->codeFeld());
    QCOMPARE(rig.model->errorMessage(), std::optional<QString>("Zwei-Faktor-Code erforderlich."));
    for (int i = 0; i < 2; ++i) {
      // Each wrong code must be answered before the next is sent, because a submission during a
      // running one is ignored.
      rig.model->loginPassword(base, "bernd", "passwort2", QStringLiteral("000000"));
      QVERIFY(rig.waitIdle());
    }
    // The first sign-in without a code asked for one but does not count as a rejection; only the
    // two wrong codes do.
    QCOMPARE(rig.model->codeAbsagen(), 2);
    QCOMPARE(rig.model->errorMessage(), std::optional<QString>("Der Code stimmt nicht."));
    // The blank and the tab are trimmed off before sending, so the server sees the plain code.
    rig.model->loginPassword(base, "bernd", "passwort2", QStringLiteral(" 123456\t"));
    QVERIFY(rig.waitForMain());
    QCOMPARE(rig.model->me()->user.name, QStringLiteral("Bernd Berg"));
    QVERIFY(!rig.model->codeFeld());
  }

  void anApprovalAgentSignsInOnceThePhoneApproves() {
    FakeServer server({.relay = false});
    Rig rig(true);
    rig.model->loginPassword(QString::fromStdString(server.base_url()), "clara", "passwort3");
    // Waits for the approval itself, since no busy state is needed to tell that it has arrived.
    QVERIFY(rig.env.waitFor([&] { return rig.model->freigabe().has_value(); }, kWait));
    const auto approval = *rig.model->freigabe();
    QVERIFY(!approval.numberText.isEmpty());
    QCOMPARE(approval.numberText.toUInt(), approval.number);
    QVERIFY2(QRegularExpression("^\\d{4} \\d{4}$").match(approval.codeGrouped).hasMatch(),
             qPrintable(approval.codeGrouped));
    QVERIFY(!rig.model->errorMessage());
    QVERIFY(rig.model->handyMoeglich());

    // A few pending polls, then the phone approves.
    QTest::qWait(2500);
    // The first request is the sign-in, so two or more prove that at least one poll went out
    // before the phone decides.
    QVERIFY(server.requests_for("auth_login").size() >= 2);
    const auto decided =
        server.control_post("/__control/approval", {{"agent_id", 3}, {"decision", "approve"}});
    // Exactly one open approval must have been decided. On failure the server's whole reply is
    // printed.
    QVERIFY2(decided.value("decided", 0) == 1, decided.dump().c_str());
    QVERIFY(rig.waitForMain());
    QCOMPARE(rig.model->me()->user.name, QStringLiteral("Clara Christ"));
    QVERIFY(!rig.model->freigabe());
  }

  void aPairingLinkOverTlsSignsIn() {
    FakeServer server({.tls = true, .relay = false});
    // The test authority is not otherwise trusted, so without the hooks the TLS connection could
    // not be tested.
    if (!trustTestAuthority(server)) QSKIP("needs the test hooks to trust the test authority");
    const auto pairing = server.control_post("/__control/pairing", {{"agent_id", 1}});
    Rig rig;
    rig.model->redeemQR(QString::fromStdString(pairing.at("link").get<std::string>()));
    QVERIFY(rig.model->busy());
    QVERIFY(rig.waitForMain());
    QCOMPARE(rig.model->accounts().size(), 1);
    QCOMPARE(rig.model->accounts()[0].baseUrl, normalized(server.base_url()));
    QVERIFY(rig.model->accounts()[0].baseUrl.startsWith(QStringLiteral("https://")));
    QCOMPARE(rig.model->me()->user.name, QStringLiteral("Anna Alt"));
  }

  void aRefusedPairingLeavesTheSignedInAccount() {
    FakeServer server({.tls = true, .relay = false});
    if (!trustTestAuthority(server)) QSKIP("needs the test hooks to trust the test authority");
    Rig rig;
    rig.model->loginPassword(QString::fromStdString(server.base_url()), "anna", "passwort1");
    QVERIFY(rig.waitForMain());
    // Taken before the pairing and compared afterwards, so that a lost, added or exchanged account
    // is noticed.
    const QSet<QString> signedIn = rig.model->tokenKeys();
    QCOMPARE(signedIn.size(), 1);

    // The link is for agent 2, not the one signed in, so a pairing that went through by mistake
    // would add a second key.
    const auto pairing = server.control_post("/__control/pairing", {{"agent_id", 2}});
    // The link itself is valid; the refusal comes from the scripted 401 when it is redeemed.
    server.script_fault("pair", {{"kind", "status"}, {"status", 401}});
    rig.model->redeemQR(QString::fromStdString(pairing.at("link").get<std::string>()));
    QVERIFY(rig.waitIdle());
    QVERIFY(rig.model->errorMessage().has_value());
    QCOMPARE(rig.model->tokenKeys(), signedIn);
    // With a single key, the order in which the set returns its values does not matter for this
    // list comparison.
    QCOMPARE(rig.model->clientKeys(), signedIn.values());
    // A failed pairing must not throw a signed-in agent back to onboarding.
    QCOMPARE(rig.model->phase(), SessionModel::Phase::main);
  }
};

QTEST_GUILESS_MAIN(SignInEndToEndTest)
#include "tst_signin_end_to_end.moc"

// The sign-in screen in the shell's root view, against the real core and the fake server.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "bindings/functions.h"
#include "fakes/model_test_environment.h"
#include "model/clock.h"
#include "model/core_services.h"
#include "model/session_model.h"
#include "testing/fake_server.h"
#include "varnel/core.h"
#include "view_test_support.h"
#include "views/common/segmented_control.h"
#include "views/conversation/conversation_drafts.h"
#include "views/shell/main_view.h"
#include "views/shell/root_view.h"
#include "views/signin/code_feld.h"
#include "views/signin/freigabe_ansicht.h"
#include "views/signin/onboarding_view.h"

using namespace varnel::app::views;
using namespace varnel::app::model;
using varnel::testing::FakeServer;
using varnel::testing::ModelTestEnvironment;
using namespace std::chrono_literals;

namespace {

constexpr int kWait = 20000;

// Builds the model over the test environment and the real core, then the drafts over the model,
// then the root view over both. Declare the FakeServer before the Rig in a test: locals are
// destroyed in reverse order, so the server is then still there while the model shuts down.
struct Rig {
  explicit Rig(bool realTime = false) {
    ModelEnvironment e = env.env();
    e.core = &core;
    // Only the approval test passes true and runs on the steady clock and Qt timers. The other
    // tests keep the clock and timers that the environment supplies.
    if (realTime) {
      e.clock = &steady;
      e.timers = &qtTimers;
    }
    model = std::make_unique<SessionModel>(e);
    env.clock.advance(10s);
    model->bootstrap();
    drafts = std::make_unique<ConversationDrafts>(*model);
    root = std::make_unique<RootView>(*model, *drafts);
    root->resize(900, 800);
    root->show();
  }
  ~Rig() {
    // The view goes first because it holds references to the model and the drafts. The pool is
    // drained after the shutdown, so no worker task is still running when the members are
    // destroyed.
    root.reset();
    model->shutdown();
    env.pool->waitForDone();
  }
  // Searched anew on each call, because the root view swaps its screens and a kept pointer could
  // go stale. Null when no sign-in screen exists.
  OnboardingView* onboarding() const { return root->findChild<OnboardingView*>(); }
  bool waitForMain() {
    // Both conditions are needed: the main view can exist while the model is still working.
    return env.waitFor([&] { return root->findChild<MainView*>() != nullptr && !model->busy(); },
                       kWait);
  }
  // Fills in the form but does not submit it; the caller presses Return or clicks the button. The
  // password goes in as key presses, so it must be ASCII.
  void passwordForm(const FakeServer& server, const QString& user, const QString& password) {
    OnboardingView* view = onboarding();
    view->modePicker()->button("1")->click();
    view->serverEdit()->setText(QString::fromStdString(server.base_url()));
    view->userEdit()->setText(user);
    QTest::keyClicks(view->passwordEdit(), password);
  }

  // Declaration order matters: the model receives pointers to the core, the clock and the timers,
  // so these stand before it and are destroyed after it.
  ModelTestEnvironment env;
  BoundCoreServices core;
  SteadyClock steady;
  QtTimerSource qtTimers;
  std::unique_ptr<SessionModel> model;
  std::unique_ptr<ConversationDrafts> drafts;
  std::unique_ptr<RootView> root;
};

}  // namespace

// Qt Test runs each private slot as a test of its own. Each one builds its own server and Rig, so
// no test relies on a sign-in made by another.
class SignInViewsEndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void aCodeAgentSignsInThroughTheCodeField() {
    FakeServer server({.relay = false});
    Rig rig;
    rig.passwordForm(server, "bernd", "passwort2");
    QTest::keyClick(rig.onboarding()->passwordEdit(), Qt::Key_Return);
    QVERIFY(rig.env.waitFor([&] { return rig.onboarding()->codeFeld()->isVisible(); }, kWait));
    QLineEdit* code = rig.onboarding()->codeFeld()->edit();
    QTest::keyClicks(code, "000000");
    QTest::keyClick(code, Qt::Key_Return);
    // Waits for the rejection to be counted and the request to end, so that the next code is not
    // sent while the model is busy.
    QVERIFY(rig.env.waitFor([&] { return rig.model->codeAbsagen() == 1 && !rig.model->busy(); },
                            kWait));
    // A rejected code must leave the field empty. Otherwise the next key presses would be
    // appended, giving 000000123456.
    QCOMPARE(code->text(), QString());
    QCOMPARE(rig.onboarding()->errorLabel()->text(), QStringLiteral("Der Code stimmt nicht."));
    QTest::keyClicks(code, "123456");
    QTest::keyClick(code, Qt::Key_Return);
    QVERIFY(rig.waitForMain());
  }

  void anApprovalAgentIsApprovedThroughTheControlApi() {
    FakeServer server({.relay = false});
    Rig rig(true);
    rig.passwordForm(server, "clara", "passwort3");
    rig.onboarding()->signInButton()->click();
    QVERIFY(rig.env.waitFor([&] { return rig.onboarding()->approvalView() != nullptr; }, kWait));
    // The view is removed once the sign-in completes. QPointer then turns null, which the lambda
    // below tests before it reads the label.
    QPointer<FreigabeAnsicht> view = rig.onboarding()->approvalView();
    QCOMPARE(view->numberLabel()->text(), rig.model->freigabe()->numberText);
    // The approved line is shown in the turn the phone's approval arrives, before the model
    // completes the sign-in and removes the approval.
    QString lineWhenApproved;
    connect(rig.model.get(), &SessionModel::freigabeBestaetigtChanged, this, [&] {
      if (rig.model->freigabeBestaetigt() && view) lineWhenApproved = view->statusLabel()->text();
    });
    server.control_post("/__control/approval", {{"agent_id", 3}, {"decision", "approve"}});
    QVERIFY(rig.waitForMain());
    // The string stays empty if the confirmation never arrived while the view existed, so this
    // also checks the order of the two events.
    QCOMPARE(lineWhenApproved, rig.model->anmeldeTexte().approved);
    QCOMPARE(rig.model->me()->user.name, QStringLiteral("Clara Christ"));
  }

  void aPairingLinkOverTlsAndAWrongText() {
    FakeServer server({.tls = true, .relay = false});
#ifdef VARNEL_TEST_HOOKS
    const std::string& pem = server.ca_pem();
    // The certificate is added before the Rig exists, so it is in place for the first connection.
    // The view carries an explicit length and borrows the server's bytes without copying them
    // here.
    varnel_core_test_add_root_pem(
        ByteView{static_cast<int32_t>(pem.size()), reinterpret_cast<const uint8_t*>(pem.data())});
#else
    QSKIP("needs the test hooks to trust the test authority");
#endif
    Rig rig;
    OnboardingView* view = rig.onboarding();
    QTest::keyClicks(view->qrEdit(), "hello");
    QTest::keyClick(view->qrEdit(), Qt::Key_Return);
    // Checked without waiting: the text must be rejected within the key press itself, before any
    // event loop turn.
    QCOMPARE(view->errorLabel()->text(),
             QStringLiteral("Falscher QR-Typ (erwartet vrnpair-support://\u2026)"));
    QVERIFY(view->errorLabel()->isVisible());

    const auto pairing = server.control_post("/__control/pairing", {{"agent_id", 1}});
    // setText replaces the rejected text, where key presses would have been added to it.
    view->qrEdit()->setText(QString::fromStdString(pairing.at("link").get<std::string>()));
    QTest::keyClick(view->qrEdit(), Qt::Key_Return);
    QVERIFY(rig.waitForMain());
    // value(0) gives a default account when the list is empty, so a missing account fails the
    // comparison instead of reading out of range. The server's address is normalised first because
    // the model stores it in that form.
    QCOMPARE(rig.model->accounts().value(0).baseUrl,
             varnel::app::bindings::normalizeBaseUrl(QString::fromStdString(server.base_url())));
  }

  void cancellingAnAdditionReturnsToTheMainScreen() {
    FakeServer server({.relay = false});
    Rig rig;
    rig.passwordForm(server, "anna", "passwort1");
    rig.onboarding()->signInButton()->click();
    QVERIFY(rig.waitForMain());
    rig.model->beginAddAccount();
    // The pointer is tested first because the sign-in screen must come back within
    // beginAddAccount, with no wait in between.
    QVERIFY(rig.onboarding() && rig.onboarding()->cancelButton()->isVisible());
    // Escape goes to the password field, not to the cancel button, so this covers leaving by
    // keyboard while typing.
    QTest::keyClick(rig.onboarding()->passwordEdit(), Qt::Key_Escape);
    QVERIFY(rig.root->findChild<MainView*>() != nullptr);
    QCOMPARE(rig.model->phase(), SessionModel::Phase::main);
  }
};

// Q_OBJECT in a .cpp file needs the generated .moc included after the class.
QTEST_MAIN(SignInViewsEndToEndTest)
#include "tst_signin_views_end_to_end.moc"

// The sign-in views over a real model with fake clients: form content and keys, phone approval,
// code field, QR image and account chooser; screenshots into the build folder.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "bindings/errors.h"
#include "fakes/model_test_environment.h"
#include "model/model_probe.h"
#include "model/session_model.h"
#include "platform/keychain.h"
#include "view_test_support.h"
#include "views/common/segmented_control.h"
#include "views/signin/account_chooser_view.h"
#include "views/signin/code_feld.h"
#include "views/signin/freigabe_ansicht.h"
#include "views/signin/onboarding_view.h"
#include "views/signin/qr_bild.h"
#include "views/signin/signin_texts.h"

using namespace varnel::app::views;
using varnel::app::bindings::FfiAccount;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiApproval;
using varnel::app::bindings::FfiTwoFactorState;
using varnel::app::model::SessionModel;
using varnel::app::model::SessionModelProbe;
using namespace varnel::testing;
using namespace std::chrono_literals;

// Drives the sign-in form, the phone approval and the account chooser over a real SessionModel
// whose server client is a fake. A test sets the client's answer first, then acts on a widget or
// the model, lets the environment settle, and reads back widgets, model state or the client's call
// log. Holding a call keeps the model busy, so that the state in between can be looked at;
// advancing the fake clock makes the model poll. Optional strings are declared as a meta type
// because data rows carry them through addColumn and QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The tests type "support.example.com" without a scheme and still look for their calls on the
// client of this address, so the form's input has to end up as exactly this URL.
const QString kServer = QStringLiteral("https://support.example.com");
// Expected word for word when text that is no pairing link is submitted.
const QString kWrongQr = QStringLiteral("Falscher QR-Typ (erwartet vrnpair-support://\u2026)");

// The id also goes into the link and the last field, so approvals "A" and "B" differ in more than
// one place. The views are expected to show the text "07" with its leading zero, not the number 7,
// and the code in its grouped form "1234 5678".
FfiApproval approval(const QString& id) {
  return FfiApproval{id,
                     7,
                     QStringLiteral("07"),
                     QStringLiteral("12345678"),
                     QStringLiteral("1234 5678"),
                     QStringLiteral("vrn-approve:") + id,
                     60,
                     QStringLiteral("APR") + id};
}
// The server's demand for a second step reaches the model as a failed login, so tests hand this to
// fail() and not to answer(). "Servertext" is what the form's error label must then show.
FfiApiError twoFactor(FfiTwoFactorState::Value state) {
  return FfiApiError(FfiTwoFactorState{std::move(state)}, QStringLiteral("Servertext"));
}

// Stored accounts: key, label, user name, e-mail (nullopt = absent).
QString accounts(
    const QList<std::tuple<QString, QString, std::optional<QString>, std::optional<QString>>>&
        rows) {
  // Absent and empty must stay apart on the way into the store: nullopt is written as JSON null,
  // while an empty string is written as an empty string. reauthUserName and chooserRows depend on
  // that difference between their rows.
  QList<QJsonObject> list;
  for (const auto& [base, label, user, email] : rows) {
    // storedAccount takes a plain string, so an absent user name goes in as empty here and is
    // replaced by null in the next step.
    QJsonObject account = storedAccount(base, 1, label, user.value_or(QString()));
    account.insert("user_name", user ? QJsonValue(*user) : QJsonValue());
    account.insert("email", email ? QJsonValue(*email) : QJsonValue());
    list.append(account);
  }
  return storeText(list, QString());
}

// Member order matters: client is taken from env.core while the members are initialised, so env
// has to be declared first, and being first it is also destroyed last, after the model that was
// built on it.
struct Rig {
  ModelTestEnvironment env;
  std::unique_ptr<SessionModel> model;
  std::unique_ptr<OnboardingView> view;
  std::shared_ptr<FakeClient> client = env.core.client(kServer);

  // Stored accounts must be in the settings before bootstrap, which is where the model picks them
  // up; with an empty argument the key is not written at all, which gives the first sign-in.
  explicit Rig(const QString& storedAccounts = {}) {
    // The approval tests advance the clock in steps of 2000 ms to match this: one step, one poll.
    env.core.pollIntervalMs = 2000;
    if (!storedAccounts.isEmpty()) env.settings.setValue("support.accounts", storedAccounts);
    model = std::make_unique<SessionModel>(env.env());
    env.clock.advance(10s);
    model->bootstrap();
    view = std::make_unique<OnboardingView>(*model);
    view->resize(640, 820);
    // Needed for the many isVisible checks: a child widget counts as visible only when its window
    // is shown.
    view->show();
  }
  // The view refers to the model, so it goes first; shutdown then finds no widgets that could
  // react to its changes.
  ~Rig() {
    view.reset();
    model->shutdown();
  }
  // Fills the fields without submitting. The click on "1" comes first because the picker starts at
  // "0", the QR form.
  void typePasswordForm(const QString& server, const QString& user, const QString& password) {
    view->modePicker()->button("1")->click();
    view->serverEdit()->setText(server);
    view->userEdit()->setText(user);
    view->passwordEdit()->setText(password);
  }
  // Signs in through the button with the fake client's answer.
  void signInAnswered(const FfiApiError& answer) {
    // The answer has to be set before the click, since the click starts the login; settle then
    // carries the answer through the model to the widgets.
    client->fail("authLogin", answer);
    view->signInButton()->click();
    env.settle();
  }
  // The password form signed in, answered with the phone approval `id`: its view.
  FreigabeAnsicht* approvalAsked(const QString& id = QStringLiteral("A")) {
    // The returned view belongs to the running attempt. It is gone once the attempt is cancelled
    // or the sign-in completes, so callers must not keep the pointer beyond that.
    typePasswordForm("support.example.com", "anna", "pw");
    client->fail("authLogin", twoFactor(FfiTwoFactorState::ApprovalRequired{approval(id)}));
    view->signInButton()->click();
    env.settle();
    return view->approvalView();
  }
  // Filters the client's call log, where a call is one line of text with its arguments separated
  // by ", " and "-" for an absent value. Approval polls are logins too and appear here, so counts
  // are only exact before the clock is advanced.
  QStringList logins() const {
    QStringList out;
    for (const auto& call : client->calls()) {
      if (call.startsWith("authLogin(")) out.append(call);
    }
    return out;
  }
};

}  // namespace

// Qt Test runs the private slots as tests and feeds a slot from the one of the same name with
// "_data". Tests share no state, since they build their own model and view.
class SignInViewsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // ---- The form ----

  void content_data() {
    // The subtitle follows why the form is open (first, adding, re-signing-in) and stays the same
    // while an approval is shown; picker and cancel button are hidden during an approval, which
    // brings its own cancel.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("chooser");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("picker");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("first sign-in: QR form, no cancel")
        << "first" << false << "Agenten-Anmeldung" << true << false;
    QTest::newRow("stored accounts: chooser only") << "stored" << true << "" << false << false;
    QTest::newRow("adding: form with cancel")
        << "adding" << false << "Weiteres Konto anmelden" << true << true;
    QTest::newRow("re-sign-in: no picker, cancel")
        << "reauth" << false << "Erneut anmelden \u2014 a.example" << false << true;
    QTest::newRow("approval while first: no picker, no cancel")
        << "approval" << false << "Agenten-Anmeldung" << false << false;
    QTest::newRow("approval while adding")
        << "approvalAdding" << false << "Weiteres Konto anmelden" << false << false;
    QTest::newRow("approval while re-signing-in")
        << "approvalReauth" << false << "Erneut anmelden \u2014 a.example" << false << false;
  }
  void content() {
    QFETCH(QString, situation);
    QFETCH(bool, chooser);
    QFETCH(QString, subtitle);
    QFETCH(bool, picker);
    QFETCH(bool, cancel);
    // Both situations left out here are a first sign-in, which exists only without stored
    // accounts.
    const bool stored = situation != "first" && situation != "approval";
    Rig rig(stored ? accounts({{kServer, "a.example", "anna", "anna@example.de"}}) : QString());
    // The cut-off words are deliberate: "dding" matches "adding" and "approvalAdding", and "eauth"
    // below matches "reauth" and "approvalReauth", whose capital letters differ.
    if (situation.contains("dding")) rig.model->beginAddAccount();
    if (situation.contains("eauth")) rig.model->beginReauth(rig.model->accounts()[0]);
    if (situation.startsWith("approval")) {
      // Started on the model and not through the form, after beginAddAccount or beginReauth, so
      // that the approval appears on top of that situation.
      rig.client->fail("authLogin", twoFactor(FfiTwoFactorState::ApprovalRequired{approval("A")}));
      rig.model->loginPassword(kServer, "anna@example.de", "pw");
      rig.env.settle();
      QVERIFY(rig.view->approvalView() && rig.view->approvalView()->isVisible());
    }
    // The null check comes first because a view may not have built this part; not built counts as
    // not visible.
    QCOMPARE(rig.view->chooser() && rig.view->chooser()->isVisible(), chooser);
    QCOMPARE(rig.view->formArea() && rig.view->formArea()->isVisible(), !chooser);
    // The checks below read the form, which is not on screen while the chooser is.
    if (chooser) return;
    QCOMPARE(rig.view->subtitleLabel()->text(), subtitle);
    QCOMPARE(rig.view->modePicker()->isVisible(), picker);
    QCOMPARE(rig.view->cancelButton()->isVisible(), cancel);
    if (situation == "first") {
      QCOMPARE(rig.view->modePicker()->value(), std::optional<QString>("0"));
      QVERIFY(rig.view->qrEdit()->isVisible());
      saveScreenshot(rig.view.get(), "signin-form-qr");
      rig.view->modePicker()->button("1")->click();
      QVERIFY(rig.view->serverEdit()->isVisible());
      QCOMPARE(rig.view->passwordEdit()->echoMode(), QLineEdit::Password);
      // Masking hides the password on screen; this hint additionally tells input methods not to
      // keep the typed text, for example in a word list.
      QVERIFY(rig.view->passwordEdit()->inputMethodHints() & Qt::ImhSensitiveData);
      saveScreenshot(rig.view.get(), "signin-form-password");
    }
    if (situation == "reauth") saveScreenshot(rig.view.get(), "signin-reauth");
  }

  // The button follows two conditions: some text, untrimmed, and a model that is not busy. Three
  // blanks therefore enable it and end in the wrong-QR message, while "hello" during a running
  // login does not.
  void pairButton_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("blanks count as content") << "   " << false << true;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("busy") << "hello" << true << false;
  }
  void pairButton() {
    QFETCH(QString, text);
    QFETCH(bool, busy);
    QFETCH(bool, enabled);
    Rig rig;
    // The held login stays unanswered, which keeps the model busy until the release at the end of
    // the test.
    if (busy) {
      rig.client->hold("authLogin");
      rig.model->loginPassword(kServer, "anna", "pw");
    }
    rig.view->qrEdit()->setText(text);
    QCOMPARE(rig.view->pairButton()->isEnabled(), enabled);
    // Return must obey the same condition as the button: when that is disabled, no message may
    // appear, which shows that the text never got to the model.
    QTest::keyClick(rig.view->qrEdit(), Qt::Key_Return);
    // The text goes to the model as typed (here never a link): its fixed message.
    QCOMPARE(rig.model->errorMessage(), enabled ? std::optional<QString>(kWrongQr) : std::nullopt);
    if (busy) rig.client->release("authLogin");
  }

  void codeIsPassedOnlyWhileTheCodeFieldShows() {
    Rig rig;
    rig.typePasswordForm("support.example.com", "anna", "pw");
    // Were the field read regardless of its visibility, 999 would go out with the first login; the
    // log must show "-" instead.
    rig.view->codeFeld()->edit()->setText("999");  // left over, hidden
    // value(0) gives an empty string if no login was made, so the check after this fails cleanly
    // instead of reading past the end of the list.
    rig.signInAnswered(twoFactor(FfiTwoFactorState::Required{false}));
    QVERIFY(rig.logins().value(0).contains(", -, "));
    QVERIFY(rig.view->codeFeld()->isVisible());
    // Kept across the failed attempt; now sent.
    QCOMPARE(rig.view->passwordEdit()->text(), QStringLiteral("pw"));
    rig.view->codeFeld()->edit()->setText("123456");
    // The same form is sent a second time, now with the code field visible, so this call must
    // carry 123456.
    rig.signInAnswered(twoFactor(FfiTwoFactorState::Invalid{}));
    QVERIFY2(rig.logins().value(1).contains(", 123456, "), qPrintable(rig.logins().value(1)));
    // The rejection emptied the field; the password stays.
    QCOMPARE(rig.view->codeFeld()->code(), QString());
    QCOMPARE(rig.view->passwordEdit()->text(), QStringLiteral("pw"));
    QCOMPARE(rig.view->errorLabel()->text(), QStringLiteral("Servertext"));
    saveScreenshot(rig.view.get(), "signin-code-field");
  }

  // A usable e-mail replaces the user name: it is sent, shown under the name, and no user field is
  // offered. An empty e-mail is treated like an absent one, so the user must type a name and the
  // line shows the server instead.
  void reauthUserName_data() {
    QTest::addColumn<std::optional<QString>>("email");
    QTest::addColumn<bool>("userField");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("subLine");
    QTest::newRow("e-mail present")
        << std::optional<QString>("anna@example.de") << false << "anna@example.de"
        << "anna@example.de";
    QTest::newRow("e-mail empty counts as absent")
        << std::optional<QString>("") << true << "typed" << kServer;
    QTest::newRow("e-mail absent") << std::optional<QString>() << true << "typed" << kServer;
  }
  void reauthUserName() {
    QFETCH(std::optional<QString>, email);
    QFETCH(bool, userField);
    QFETCH(QString, sent);
    QFETCH(QString, subLine);
    Rig rig(accounts({{kServer, "a.example", "Anna", email}}));
    // No remembered user name may fill the field, otherwise the sign-in button would not be
    // disabled as checked further down.
    rig.env.settings.setValue("onboarding.username", "");
    rig.model->beginReauth(rig.model->accounts()[0]);
    QCOMPARE(rig.view->userEdit()->isVisible(), userField);
    QVERIFY(!rig.view->serverEdit()->isVisible());
    QCOMPARE(rig.view->reauthMainLine()->text(), QStringLiteral("Anna"));
    QCOMPARE(rig.view->reauthSubLine()->text(), subLine);
    rig.view->passwordEdit()->setText("pw");
    if (userField) {
      // The password alone is not enough while the user field is shown and empty.
      QVERIFY(!rig.view->signInButton()->isEnabled());
      rig.view->userEdit()->setText("typed");
    }
    rig.signInAnswered(twoFactor(FfiTwoFactorState::Required{false}));
    QVERIFY2(rig.logins().value(0).startsWith("authLogin(" + sent + ", "),
             qPrintable(rig.logins().value(0)));
    // The server field is hidden during a re-sign-in, so the address has to come from the stored
    // account.
    QCOMPARE(rig.env.core.madeClients.last().baseUrl, kServer);
  }

  // The keyboard goes where the next thing is typed: the password when the form appears with
  // the rest filled in, the code when the server asks for one.
  void focusOnAppearing_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("server");    // a server address stored
    QTest::addColumn<bool>("user");      // a user name stored
    QTest::addColumn<QString>("focus");  // "password", "code" or "" (neither)
    QTest::newRow("password form filled in") << "password" << true << true << "password";
    QTest::newRow("password form without user") << "password" << true << false << "";
    QTest::newRow("password form without server") << "password" << false << true << "";
    QTest::newRow("QR form") << "qr" << true << true << "";
    QTest::newRow("re-sign-in with e-mail") << "reauth e-mail" << false << false << "password";
    QTest::newRow("re-sign-in asking the user, stored") << "reauth" << false << true << "password";
    QTest::newRow("re-sign-in asking the user, none") << "reauth" << false << false << "";
    QTest::newRow("again after the chooser") << "reauth again" << false << false << "password";
    QTest::newRow("code asked") << "code" << false << false << "code";
    QTest::newRow("code instead of the phone") << "code via approval" << false << false << "code";
  }
  void focusOnAppearing() {
    QFETCH(QString, path);
    QFETCH(bool, server);
    QFETCH(bool, user);
    QFETCH(QString, focus);
    // Covers three paths: "reauth", "reauth e-mail" and "reauth again". Only the exact path
    // "reauth" has no e-mail, so only there the form asks for the user.
    const bool reauth = path.startsWith("reauth");
    const std::optional<QString> email =
        path == "reauth" ? std::nullopt : std::optional<QString>("anna@example.de");
    Rig rig(reauth ? accounts({{kServer, "a.example", "Anna", email},
                               {"https://b.example", "b.example", "bernd", "bernd@example.de"}})
                   : QString());
    // The rig's own view was built before these values were written, which is why it is replaced
    // below.
    rig.env.settings.setValue("onboarding.serverURL", server ? "support.example.com" : "");
    rig.env.settings.setValue("onboarding.username", user ? "anna" : "");
    // A view made now reads the stored fields.
    rig.view = std::make_unique<OnboardingView>(*rig.model);
    rig.view->show();
    // A widget has keyboard focus only in the active window; without this wait the focus checks
    // could fail for reasons outside the form.
    QVERIFY(QTest::qWaitForWindowActive(rig.view.get()));
    if (path == "password" || path == "qr") {
      rig.view->modePicker()->button(path == "qr" ? "0" : "1")->click();
    } else if (path == "reauth again") {
      // The form is opened for the other account and left again first, so the click below makes it
      // appear for the second time. Focus is parked on the chooser in between, so that it cannot
      // simply be left over on the password.
      rig.model->beginReauth(rig.model->accounts()[1]);
      rig.model->cancelReauth();
      QVERIFY(rig.view->chooser()->isVisible());
      rig.view->chooser()->setFocus();
      rig.view->chooser()->rows()[0]->click();
    } else if (reauth) {
      rig.model->beginReauth(rig.model->accounts()[0]);
    } else if (path == "code") {
      rig.typePasswordForm("support.example.com", "anna", "pw");
      // Focus starts in another field, so that only the server's answer can have brought it to the
      // code.
      rig.view->serverEdit()->setFocus();
      rig.signInAnswered(twoFactor(FfiTwoFactorState::Required{false}));
    } else {
      // click() does not move the focus, so it is put on the button as a real press would do; the
      // button then disappears with the approval.
      rig.approvalAsked()->useCodeButton()->setFocus();
      rig.view->approvalView()->useCodeButton()->click();
    }
    QWidget* code = rig.view->codeFeld()->edit();
    // For an empty expectation both comparisons want false: neither field may have taken the
    // focus.
    QCOMPARE(rig.view->passwordEdit()->hasFocus(), focus == "password");
    QCOMPARE(code->hasFocus(), focus == "code");
    // hasFocus is also true for a widget whose focus proxy has the focus; this makes sure that it
    // is the field itself.
    if (focus == "code") QCOMPARE(QApplication::focusWidget(), code);
  }

  // A password sign-in without the mouse: Shift+Tab from the pairing field reaches the picker
  // at "QR-Pairing", Right and Return choose "Passwort", Tab goes on through the fields.
  void passwordChosenFromTheKeyboard_data() {
    QTest::addColumn<int>("choose");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
  }
  void passwordChosenFromTheKeyboard() {
    QFETCH(int, choose);
    Rig rig;
    QApplication::setActiveWindow(rig.view.get());
    QVERIFY(QTest::qWaitForWindowActive(rig.view.get()));
    // Asked anew for every key, so each key press goes to wherever the one before it led, as on a
    // real keyboard.
    const auto focus = [] { return QApplication::focusWidget(); };
    rig.view->qrEdit()->setFocus();
    QTest::keyClick(focus(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focus(), rig.view->modePicker()->button("0"));
    QTest::keyClick(focus(), Qt::Key_Right);
    QCOMPARE(focus(), rig.view->modePicker()->button("1"));
    // The arrow moves the focus only. The form must not switch before Return or Space confirms, so
    // the mode is still 0 here and 1 after the key.
    QCOMPARE(rig.view->mode(), 0);
    QTest::keyClick(focus(), Qt::Key(choose));
    QCOMPARE(rig.view->mode(), 1);
    QVERIFY(rig.view->passwordEdit()->isVisible());
    QVERIFY(rig.view->modePicker()->button("1")->isChecked());
    QTest::keyClick(focus(), Qt::Key_Tab);
    QCOMPARE(focus(), rig.view->serverEdit());
    QTest::keyClicks(focus(), "support.example.com");
    QTest::keyClick(focus(), Qt::Key_Tab);
    QCOMPARE(focus(), rig.view->userEdit());
    QTest::keyClicks(focus(), "anna");
    QTest::keyClick(focus(), Qt::Key_Tab);
    QCOMPARE(focus(), rig.view->passwordEdit());
    QTest::keyClicks(focus(), "pw");
    // A rejected login leaves the form on screen with its fields, which the way back to the picker
    // below needs.
    rig.client->fail("authLogin", twoFactor(FfiTwoFactorState::Invalid{}));
    QTest::keyClick(focus(), Qt::Key_Return);
    rig.env.settle();
    // Return in the last field submits once, not once for the field and once more for the button.
    QCOMPARE(rig.logins().size(), 1);
    // Back to the picker: it is entered at the new choice.
    rig.view->serverEdit()->setFocus();
    QTest::keyClick(focus(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focus(), rig.view->modePicker()->button("1"));
  }

  // Real key events are used because they also emit textEdited, which setText does not. The
  // settings are filled by typing alone, before any sign-in is tried.
  void storedServerAndUserReappearButNotThePassword() {
    Rig rig;
    rig.view->modePicker()->button("1")->click();
    QTest::keyClicks(rig.view->serverEdit(), "support.example.com");
    QTest::keyClicks(rig.view->userEdit(), "anna");
    QTest::keyClicks(rig.view->passwordEdit(), "pw");
    QCOMPARE(rig.env.settings.value("onboarding.serverURL").toString(),
             QStringLiteral("support.example.com"));
    // A second view over the same model stands for a later start of the form: server and user come
    // back from the settings, the password does not, and the picker is again at the QR form
    // although the fields are filled.
    OnboardingView again(*rig.model);
    QCOMPARE(again.serverEdit()->text(), QStringLiteral("support.example.com"));
    QCOMPARE(again.userEdit()->text(), QStringLiteral("anna"));
    QCOMPARE(again.passwordEdit()->text(), QString());
    QCOMPARE(again.mode(), 0);
  }

  // A password typed for one account must not be offered to, or sent to, another account's server.
  // Here it is typed for the first account, the re-sign-in is cancelled, and the second account is
  // chosen: the field must be empty and the button disabled.
  void passwordIsEmptiedWhenTheTargetChanges() {
    Rig rig(accounts({{kServer, "a.example", "anna", "anna@example.de"},
                      {"https://b.example", "b.example", "bernd", "bernd@example.de"}}));
    rig.model->beginReauth(rig.model->accounts()[0]);
    rig.view->passwordEdit()->setText("geheim-a");
    rig.model->cancelReauth();
    QVERIFY(rig.view->chooser()->isVisible());
    rig.view->chooser()->rows()[1]->click();
    QCOMPARE(rig.model->reauthAccount()->key, rig.model->accounts()[1].key);
    QCOMPARE(rig.view->passwordEdit()->text(), QString());
    QVERIFY(!rig.view->signInButton()->isEnabled());
  }

  // The number of logins after pressing both Return and Enter in the given field. The busy rows
  // expect 1 because the click that made the model busy is itself that one login.
  void returnAndEscape_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("complete");  // every field filled
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("calls");
    QTest::newRow("server, enabled") << "server" << true << false << 1;
    QTest::newRow("user, enabled") << "user" << true << false << 1;
    QTest::newRow("password, enabled") << "password" << true << false << 1;
    QTest::newRow("code, enabled") << "code" << true << false << 1;
    QTest::newRow("password, a field empty") << "password" << false << false << 0;
    QTest::newRow("code, a field empty") << "code" << false << false << 0;
    QTest::newRow("code, busy") << "code" << true << true << 1;
    QTest::newRow("password, busy") << "password" << true << true << 1;
  }
  void returnAndEscape() {
    QFETCH(QString, field);
    QFETCH(bool, complete);
    QFETCH(bool, busy);
    QFETCH(int, calls);
    Rig rig;
    // An incomplete form lacks the user name only; server, password and code are filled in these
    // rows.
    rig.typePasswordForm("support.example.com", complete ? "anna" : "", "pw");
    rig.model->codeStattHandy();  // shows the code field
    rig.view->codeFeld()->edit()->setText("123456");
    rig.client->fail("authLogin", twoFactor(FfiTwoFactorState::Invalid{}));
    if (busy) {
      rig.client->hold("authLogin");
      rig.view->signInButton()->click();
      QVERIFY(rig.model->busy());
    }
    // The cast gives the branches the common type QWidget*, which the conditional operator needs
    // since the fields need not have the same class.
    QWidget* target = field == "server"     ? rig.view->serverEdit()
                      : field == "user"     ? rig.view->userEdit()
                      : field == "password" ? static_cast<QWidget*>(rig.view->passwordEdit())
                                            : rig.view->codeFeld()->edit();
    QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClick(target, Qt::Key_Enter);  // a second press while the first runs: nothing
    // The held login has to be let go before settle, so that it finishes within the test and not
    // during the teardown.
    if (busy) rig.client->release("authLogin");
    rig.env.settle();
    QCOMPARE(rig.logins().size(), calls);
  }

  // With an account stored, cancelling leads back to the chooser and not to an empty form.
  void escapeCancels() {
    Rig rig(accounts({{kServer, "a.example", "anna", "anna@example.de"}}));
    rig.model->beginAddAccount();
    QVERIFY(rig.view->cancelButton()->isVisible());
    QTest::keyClick(rig.view->passwordEdit(), Qt::Key_Escape);
    QVERIFY(!rig.model->addingAccount());
    QVERIFY(rig.view->chooser()->isVisible());
  }

  // ---- Phone approval ----

  void approvalStates() {
    // Follows one approval through its life: waiting, renewed, expired, cancelled. The steps build
    // on each other, so the same view object is read throughout and the order cannot be changed.
    Rig rig;
    FreigabeAnsicht* view = rig.approvalAsked();
    QVERIFY(view && view->isVisible());
    const auto& texts = rig.model->anmeldeTexte();
    QCOMPARE(view->numberLabel()->text(), QStringLiteral("07"));
    // A bare "07" would say little when read aloud, so the hint is put before the number.
    QCOMPARE(view->numberLabel()->accessibleName(), texts.numberHint + " 07");
    QCOMPARE(view->numberLabel()->objectName(), QStringLiteral("freigabe-zahl"));
    QCOMPARE(view->statusLabel()->text(), texts.waiting);
    QVERIFY(!view->otherWaysSection()->isVisible());
    QVERIFY(view->renewButton()->isVisible() && view->renewButton()->isEnabled());

    // Open the other ways; a renewal keeps them open and shows the new approval.
    view->otherWaysButton()->click();
    QVERIFY(view->otherWaysSection()->isVisible());
    QCOMPARE(view->codeLabel()->text(), QStringLiteral("1234 5678"));
    QVERIFY(view->codeLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(view->qrBild()->isVisible());
    QCOMPARE(view->qrBild()->objectName(), QStringLiteral("freigabe-qr"));
    // The last argument of the login identifies the attempt; section with -1 counts from the end.
    // It is kept to compare it with the renewal's call.
    const QString attempt = rig.logins().value(0).section(", ", -1);
    // Answer and hold are both set before the click, so the renewal stays pending while the
    // buttons are checked.
    rig.client->fail("authLogin", twoFactor(FfiTwoFactorState::ApprovalRequired{approval("B")}));
    rig.client->hold("authLogin");
    view->renewButton()->click();
    // While busy only renew is disabled.
    QVERIFY(!view->renewButton()->isEnabled());
    QVERIFY(view->useCodeButton()->isEnabled() && view->cancelButton()->isEnabled());
    rig.client->release("authLogin");
    rig.env.settle();
    // The renewal must update the existing widget and not replace it; a new one would start with
    // the other ways folded again.
    QCOMPARE(rig.view->approvalView(), view);
    QCOMPARE(view->approval().id, QStringLiteral("B"));
    QVERIFY(view->otherWaysSection()->isVisible());
    QCOMPARE(rig.logins().size(), 2);
    // A renewal asks again within the same attempt: the last argument is unchanged, and the one
    // before it is still absent.
    QCOMPARE(rig.logins()[1].section(", ", -1), attempt);
    QCOMPARE(rig.logins()[1].section(", ", -2, -2), QStringLiteral("-"));

    // Expired at the deadline: no number, one prominent renew.
    rig.client->fail("authLogin", twoFactor(FfiTwoFactorState::ApprovalPending{}));
    // 36 steps of 2000 ms make 72 s on the fake clock, past the end of the approval. Settling
    // after each step lets the poll be answered as pending before the next one is due.
    for (int i = 0; i < 36; ++i) {
      rig.env.clock.advance(2000ms);
      rig.env.settle();
    }
    QVERIFY(rig.model->freigabeAbgelaufen());
    QVERIFY(view->expiredBlock()->isVisible());
    QVERIFY(!view->waitingBlock()->isVisible());
    QVERIFY(!view->renewButton()->isVisible());
    QVERIFY(view->renewProminentButton()->isVisible());
    saveScreenshot(rig.view.get(), "signin-approval-expired");

    // Escape is the approval's cancel: the attempt is forgotten.
    QTest::keyClick(view->useCodeButton(), Qt::Key_Escape);
    QVERIFY(!rig.model->freigabe());
    QVERIFY(!rig.view->approvalView());
  }

  // The polls repeat authLogin, so the answer set here is what the next poll gets. The profile
  // request that follows is held, which stops the sign-in between "approved" and the main screen.
  void approvalWaitingAndApprovedScreens() {
    Rig rig;
    FreigabeAnsicht* view = rig.approvalAsked();
    view->otherWaysButton()->click();
    saveScreenshot(rig.view.get(), "signin-approval-waiting");
    // Approved: the line changes while the sign-in completes.
    rig.client->answer("authLogin", varnel::app::bindings::FfiAuth{"tok", "", {}, {}});
    rig.client->answer("me", profile(1, "anna"));
    rig.client->hold("me");
    QList<QString> lines;
    // The approval view goes once the sign-in resets the attempt: read it only while it lives.
    const QPointer<FreigabeAnsicht> shown(view);
    // Qt calls slots in the order they were connected. This one comes after those the view
    // connected when it was built, so it reads the status line once the view has changed it.
    connect(rig.model.get(), &SessionModel::freigabeBestaetigtChanged, this, [&lines, shown] {
      if (shown) lines.append(shown->statusLabel()->text());
    });
    rig.env.clock.advance(2000ms);
    // Once the profile is requested the approval has been accepted, so the recorded line can be
    // checked while the sign-in is still waiting.
    QVERIFY(rig.env.waitFor([&] { return rig.client->callCount("me") == 1; }));
    QCOMPARE(lines.value(0), rig.model->anmeldeTexte().approved);
    rig.client->release("me");
    rig.env.settle();
    QCOMPARE(rig.model->phase(), SessionModel::Phase::main);
  }

  // The view is built directly, without a login through the model, so there is nothing the model
  // could repeat: the click must send no call at all.
  void renewWithoutCredentialsDoesNothing() {
    Rig rig;
    FreigabeAnsicht view(*rig.model, approval("A"));
    view.renewButton()->click();
    rig.env.settle();
    QCOMPARE(rig.logins().size(), 0);
  }

  void backToPhone() {
    Rig rig;
    // Goes from the approval to the code field, which is the state in which the way back is
    // offered.
    rig.approvalAsked()->useCodeButton()->click();
    CodeFeld* code = rig.view->codeFeld();
    QVERIFY(code->isVisible());
    QVERIFY(code->backToPhone()->isVisible());
    code->edit()->setText("12");
    // Held so that the first checks see the state right after the click: the field is hidden and
    // its half-typed "12" dropped at once, not only when the server answers.
    rig.client->hold("authLogin");
    code->backToPhone()->click();
    QVERIFY(!code->isVisible());
    QCOMPARE(code->code(), QString());
    QVERIFY(rig.model->busy());
    rig.client->release("authLogin");
    rig.env.settle();
    // One login comes from approvalAsked, the other from the way back. No new answer is set for
    // the second, so an approval is expected again.
    QCOMPARE(rig.logins().size(), 2);
    QVERIFY(rig.view->approvalView());

    // Without phone approval the button is not offered; while busy it is disabled.
    rig.model->anmeldungZuruecksetzen();
    // After the reset no approval belongs to the attempt, so the code field appears without a way
    // back to the phone.
    rig.model->codeStattHandy();
    QVERIFY(code->isVisible());
    QVERIFY(!code->backToPhone()->isVisible());
    QCOMPARE(code->edit()->accessibleName(), code->edit()->placeholderText());
  }

  // ---- QR image ----

  void qrGeometry_data() {
    // A module is side / (n + 8) rounded down, at least 1; the 8 is the quiet zone of 4 modules on
    // both sides. For 180 and 33: 180 / 41 gives 4, the total is 41 * 4 = 164, the origin (180 -
    // 164) / 2 = 8. For 20 and 21 the total is 29 and the origin -4.5, which has to become -5,
    // where plain integer division would give -4.
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("module");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("origin");
    QTest::newRow("180, 33") << 180 << 33 << 4 << 164 << 8;
    QTest::newRow("180, 25") << 180 << 25 << 5 << 165 << 7;
    QTest::newRow("20, 21 rounds down below zero") << 20 << 21 << 1 << 29 << -5;
  }
  void qrGeometry() {
    QFETCH(int, side);
    QFETCH(int, n);
    QFETCH(int, module);
    QFETCH(int, total);
    QFETCH(int, origin);
    // The full name is needed because the test slot of the same name hides the function.
    QCOMPARE(varnel::app::views::qrGeometry(side, n), (QrGeometry{module, total, origin}));
  }

  // Compares the painted image with the matrix that the model makes for the same text, so it
  // checks the painting and the placing, not the encoding.
  void qrPixels() {
    Rig rig;
    QrBild qr(*rig.model);
    qr.setText(QStringLiteral("vrn-approve:0123456789abcdef"));
    QVERIFY(qr.hasCode());
    const auto matrix = *rig.model->loginQr(qr.text());
    const int n = int(matrix.size);
    // Wider than tall: the square sits in the middle.
    qr.resize(260, 180);
    const QImage image = qr.grab().toImage();
    const QrGeometry g = varnel::app::views::qrGeometry(180, n);
    const int left = (260 - 180) / 2;
    const auto at = [&](int x, int y) { return image.pixelColor(left + x, y); };
    // Quiet zone white, the finder corner dark, outside the square untouched.
    QCOMPARE(at(g.origin + g.module, g.origin + g.module), QColor(Qt::white));
    // The code starts after 4 quiet modules; one pixel further in avoids the edge. A QR code has a
    // finder pattern in this corner, whose outer ring is dark.
    QCOMPARE(at(g.origin + 4 * g.module + 1, g.origin + 4 * g.module + 1), QColor(Qt::black));
    // A sample of every fifth row and third column is enough to catch swapped axes or a shift.
    // Adding half a module reads the middle of a module, away from its borders; the matrix is
    // stored row by row, hence r * n + c.
    for (int r = 0; r < n; r += 5) {
      for (int c = 0; c < n; c += 3) {
        const QColor pixel = at(g.origin + (c + 4) * g.module + g.module / 2,
                                g.origin + (r + 4) * g.module + g.module / 2);
        QCOMPARE(pixel, matrix.dark[r * n + c] ? QColor(Qt::black) : QColor(Qt::white));
      }
    }
    // x = 2 lies in the strip of 40 pixels beside the square, which must keep the window's
    // background.
    QVERIFY(image.pixelColor(2, 90) != QColor(Qt::white));
    QCOMPARE(qr.accessibleName(), QStringLiteral("QR-Code"));

    // A text too long to encode gives an empty view.
    qr.setText(QString(5000, QLatin1Char('x')));
    QVERIFY(!qr.hasCode());
    QVERIFY(qr.isHidden());
  }

  // ---- Account chooser ----

  void chooserRows_data() {
    // The two fields treat an empty value differently: an empty e-mail is dropped together with
    // its separator, while an empty user name is kept as an empty main line. Only an absent user
    // name falls back to the label.
    QTest::addColumn<std::optional<QString>>("user");
    QTest::addColumn<std::optional<QString>>("email");
    QTest::addColumn<QString>("main");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("name, label and e-mail")
        << std::optional<QString>("Anna") << std::optional<QString>("a@x.de") << "Anna"
        << "A & B \u00b7 a@x.de";
    QTest::newRow("empty e-mail") << std::optional<QString>("Anna") << std::optional<QString>("")
                                  << "Anna"
                                  << "A & B";
    QTest::newRow("no e-mail") << std::optional<QString>("Anna") << std::optional<QString>()
                               << "Anna"
                               << "A & B";
    QTest::newRow("empty user name stays empty")
        << std::optional<QString>("") << std::optional<QString>() << ""
        << "A & B";
    QTest::newRow("no user name: the label")
        << std::optional<QString>() << std::optional<QString>() << "A & B"
        << "A & B";
  }
  void chooserRows() {
    QFETCH(std::optional<QString>, user);
    QFETCH(std::optional<QString>, email);
    QFETCH(QString, main);
    QFETCH(QString, subtitle);
    // The row needs just the account, so no model is set up. The "&" in the label is there because
    // button text would take it as a shortcut mark.
    FfiAccount account{kServer, 1, QStringLiteral("A & B"), user, email, kServer + "#1"};
    ChooserRow row(account);
    QCOMPARE(row.mainLine(), main);
    QCOMPARE(row.subtitle(), subtitle);
    QCOMPARE(row.text(), QString());  // painted, never a mnemonic
    QCOMPARE(row.width(), 380);
    // Reachable with Tab, so an account can be chosen without the mouse.
    QVERIFY(row.focusPolicy() & Qt::TabFocus);
    QVERIFY(row.accessibleName().contains(subtitle));
  }

  // A message longer than a line shows all its lines, on the form and in the chooser, also when
  // it was there before the view was built (a start that cannot restore).
  void aLongMessageShowsAllItsLines_data() {
    QTest::addColumn<bool>("chooser");
    QTest::addColumn<bool>("before");
    QTest::newRow("form") << false << false;
    QTest::newRow("chooser, at a start") << true << true;
  }
  // Works without the rig because the failure has to be placed between bootstrap and the making of
  // the view in one row, and after showing it in the other.
  void aLongMessageShowsAllItsLines() {
    QFETCH(bool, chooser);
    QFETCH(bool, before);
    ModelTestEnvironment env;
    if (chooser) {
      env.settings.setValue("support.accounts",
                            accounts({{kServer, "Anna", std::nullopt, std::nullopt}}));
    }
    SessionModel model(env.env());
    model.bootstrap();
    const QString text = QStringLiteral(
        "Anmeldungen können auf diesem System nicht gespeichert werden: Die "
        "Schlüsselbund-Bibliothek (libsecret) fehlt.");
    // Hands the error straight to the model's error handling, so no client call has to be set up
    // to fail.
    const auto fail = [&] {
      SessionModelProbe::handle(model, FfiApiError(FfiApiError::Kind::Network, text), std::nullopt);
    };
    if (before) fail();
    OnboardingView view(model);
    view.resize(920, 640);
    view.show();
    // The label's width is used below, so the window must be on screen and laid out first.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    if (!before) fail();
    // Form and chooser have an error label each; only the one on screen counts here.
    QLabel* label = chooser ? view.chooser()->errorLabel() : view.errorLabel();
    QCOMPARE(label->text(), text);
    const int needed = label->heightForWidth(label->width());
    // Guards the test itself: if the text fitted on one line at this width, the height check below
    // would prove nothing.
    QVERIFY2(needed >= 2 * label->fontMetrics().lineSpacing(), "the text fits one line");
    // Retried because the layout reacts to a new text only when events are processed, so the label
    // may still have its old height at first.
    QTRY_VERIFY2(label->isVisible() && label->height() >= needed,
                 qPrintable(QStringLiteral("%1 < %2").arg(label->height()).arg(needed)));
    saveScreenshot(&view, chooser ? "signin-chooser-long-error" : "signin-long-error");
    model.shutdown();
  }

  // All twelve accounts have the same label and user name and differ by address, so a row that
  // found its account by the shown text would hand over the wrong one.
  void chooserHandsOverTheClickedAccount() {
    QList<std::tuple<QString, QString, std::optional<QString>, std::optional<QString>>> rows;
    for (int i = 0; i < 12; ++i) {
      rows.append({QStringLiteral("https://s%1.example").arg(i), "A & B", "gleich",
                   i == 0 ? std::optional<QString>("a@x.de") : std::nullopt});
    }
    Rig rig(accounts(rows));
    SessionModelProbe::handle(*rig.model, FfiApiError(FfiApiError::Kind::Network, "Kein Netz"),
                              std::nullopt);
    AccountChooserView* chooser = rig.view->chooser();
    QCOMPARE(chooser->rows().size(), 12);
    QCOMPARE(chooser->errorLabel()->text(), QStringLiteral("Kein Netz"));
    saveScreenshot(rig.view.get(), "signin-chooser-error");
    // Many accounts scroll.
    auto* area = chooser->findChild<QScrollArea*>();
    // A maximum above 0 means that the rows do not fit the area and can be scrolled.
    QVERIFY(area && area->verticalScrollBar()->maximum() > 0);
    // Uses the keyboard on the eighth row, so that neither the first nor the last account could
    // pass by accident.
    QTest::keyClick(chooser->rows()[7], Qt::Key_Return);
    QCOMPARE(rig.model->reauthAccount()->key, rig.model->accounts()[7].key);
  }
};

// Supplies main with the application object that widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(SignInViewsTest)
#include "tst_signin_views.moc"

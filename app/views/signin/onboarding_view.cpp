/*
 * Switches between an account chooser and a sign-in form, and within the form between phone
 * approval, QR pairing and password sign-in. The session model holds the state: the signals
 * connected in the constructor all run refresh, which builds the needed page on first use and then
 * recomputes pages, visibility, texts and buttons from the model and mode_. Input flows the other
 * way, from the fields through the submit methods or the buttons into model calls. The form's
 * widgets stay null until buildForm has run, so code that can run earlier has to allow for that.
 */
#include "views/signin/onboarding_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/busy_indicator.h"
#include "views/common/colors.h"
#include "views/common/form_field.h"
#include "views/common/segmented_control.h"
#include "views/common/symbols.h"
#include "views/common/text_styles.h"
#include "views/common/wrapped_label.h"
#include "views/signin/account_chooser_view.h"
#include "views/signin/code_feld.h"
#include "views/signin/freigabe_ansicht.h"
#include "views/signin/signin_texts.h"

namespace varnel::app::views {

namespace {

// Settings keys for the two fields remembered between runs; renaming one loses the stored text.
const QString kServerKey = QStringLiteral("onboarding.serverURL");
const QString kUserKey = QStringLiteral("onboarding.username");
constexpr int kAreaWidth = 380;

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

void makeSecondary(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colors::secondary(palette));
  widget->setPalette(palette);
}

}  // namespace

OnboardingView::OnboardingView(model::SessionModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_);

  using M = model::SessionModel;
  // The loop deduces one type for the whole list, so a signal with a different signature needs its
  // own connect.
  for (auto signal :
       {&M::accountsChanged, &M::addingAccountChanged, &M::reauthAccountChanged,
        &M::freigabeChanged, &M::codeFeldChanged, &M::busyChanged, &M::errorMessageChanged}) {
    connect(&model_, signal, this, &OnboardingView::refresh);
  }
  refresh();
}

QWidget* OnboardingView::buildForm() {
  formArea_ = new QScrollArea(pages_);
  formArea_->setWidgetResizable(true);
  formArea_->setFrameShape(QFrame::NoFrame);
  formArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(formArea_);
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(40, 40, 40, 40);
  stack->setSpacing(18);
  stack->addStretch();

  auto* icon = new SymbolLabel(QStringLiteral("headset"), 48, QPalette::Highlight, content);
  icon->setAlignment(Qt::AlignHCenter);
  stack->addWidget(icon);
  QLabel* title = plainLabel(QStringLiteral("VARNEL Support"), content);
  QFont titleFont = textFont(TextStyle::largeTitle);
  titleFont.setBold(true);
  title->setFont(titleFont);
  title->setAlignment(Qt::AlignHCenter);
  stack->addWidget(title);
  subtitle_ = plainLabel(QString(), content);
  subtitle_->setAlignment(Qt::AlignHCenter);
  subtitle_->setWordWrap(true);
  makeSecondary(subtitle_);
  stack->addWidget(subtitle_);

  picker_ = new SegmentedControl(content);
  picker_->setSegments({{QStringLiteral("0"), QStringLiteral("QR-Pairing"), {}, {}},
                        {QStringLiteral("1"), QStringLiteral("Passwort"), {}, {}}});
  picker_->setValue(QString::number(mode_));
  picker_->setFixedWidth(320);
  picker_->setAccessibleName(QStringLiteral("Anmeldeart"));
  connect(picker_, &SegmentedControl::chosen, this, [this](const QString& value) {
    // The value is one of the segment keys given above, so "1" becomes mode 1, the password form.
    mode_ = value.toInt();
    picker_->setValue(value);
    refresh();
  });
  stack->addWidget(picker_, 0, Qt::AlignHCenter);

  main_ = new QStackedWidget(content);
  main_->setFixedWidth(kAreaWidth);
  approvalPage_ = new QWidget(main_);
  auto* approvalLayout = new QVBoxLayout(approvalPage_);
  approvalLayout->setContentsMargins(0, 0, 0, 0);
  main_->addWidget(approvalPage_);
  qrForm_ = buildQrForm(main_);
  main_->addWidget(qrForm_);
  passwordForm_ = buildPasswordForm(main_);
  main_->addWidget(passwordForm_);
  stack->addWidget(main_, 0, Qt::AlignHCenter);

  cancel_ = new QPushButton(QStringLiteral("Abbrechen"), content);
  cancel_->setAccessibleName(QStringLiteral("Abbrechen"));
  connect(cancel_, &QPushButton::clicked, this, &OnboardingView::cancel);
  stack->addWidget(cancel_, 0, Qt::AlignHCenter);

  busy_ = new BusyIndicator(content);
  busy_->setAccessibleName(QStringLiteral("Anmeldung läuft"));
  stack->addWidget(busy_, 0, Qt::AlignHCenter);

  error_ = plainLabel(QString(), content);
  error_->setWordWrap(true);
  error_->setAlignment(Qt::AlignHCenter);
  error_->setFixedWidth(kAreaWidth);
  applyTextStyle(error_, TextStyle::callout);
  QPalette errorPalette = error_->palette();
  errorPalette.setColor(QPalette::WindowText, colors::red());
  error_->setPalette(errorPalette);
  stack->addWidget(error_, 0, Qt::AlignHCenter);
  stack->addStretch();

  // The layout has to be on the content before setWidget, or the scroll area would not show it.
  formArea_->setWidget(content);
  return formArea_;
}

QWidget* OnboardingView::buildQrForm(QWidget* parent) {
  auto* form = new QWidget(parent);
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  QLabel* caption = plainLabel(QStringLiteral("QR-Inhalt einfügen"), form);
  applyTextStyle(caption, TextStyle::caption);
  makeSecondary(caption);
  layout->addWidget(caption);
  qrEdit_ = formField(QStringLiteral("vrnpair-support://\u2026"), form);
  qrEdit_->setAccessibleName(QStringLiteral("QR-Inhalt einfügen"));
  layout->addWidget(qrEdit_);
  pair_ = new QPushButton(QStringLiteral("Pairen"), form);
  pair_->setAccessibleName(QStringLiteral("Pairen"));
  layout->addWidget(pair_, 0, Qt::AlignLeft);
  layout->addStretch();

  connect(qrEdit_, &QLineEdit::textChanged, this, &OnboardingView::refreshButtons);
  connect(qrEdit_, &QLineEdit::returnPressed, this, &OnboardingView::submitQr);
  // submitQr presses this button rather than calling the model, so Return and a click share this
  // one path.
  connect(pair_, &QPushButton::clicked, this, [this] { model_.redeemQR(qrEdit_->text()); });
  return form;
}

QWidget* OnboardingView::buildPasswordForm(QWidget* parent) {
  auto* form = new QWidget(parent);
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  // The re-sign-in header: symbol, main line and second line of the account.
  reauthHeader_ = new QWidget(form);
  auto* header = new QHBoxLayout(reauthHeader_);
  header->setContentsMargins(0, 0, 0, 4);
  header->setSpacing(6);
  auto* person =
      new SymbolLabel(QStringLiteral("person.crop.circle"), 28, &colors::secondary, reauthHeader_);
  header->addWidget(person);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(1);
  reauthMain_ = plainLabel(QString(), reauthHeader_);
  reauthSub_ = plainLabel(QString(), reauthHeader_);
  applyTextStyle(reauthSub_, TextStyle::caption);
  makeSecondary(reauthSub_);
  lines->addWidget(reauthMain_);
  lines->addWidget(reauthSub_);
  header->addLayout(lines);
  header->addStretch();
  layout->addWidget(reauthHeader_);

  QSettings& settings = model_.settings();
  server_ = formField(QStringLiteral("Server (z. B. support.example.de)"), form);
  // Filled before the textChanged connections below: refreshButtons uses signIn_, which is created
  // further down.
  server_->setText(settings.value(kServerKey).toString());
  server_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
  layout->addWidget(server_);
  user_ = formField(QStringLiteral("name@example.de"), form);
  user_->setText(settings.value(kUserKey).toString());
  user_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  layout->addWidget(user_);
  password_ = formField(QStringLiteral("Passwort"), form);
  password_->setEchoMode(QLineEdit::Password);
  password_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhHiddenText |
                                 Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  layout->addWidget(password_);
  // The code field shows and hides itself through its own model connections; refresh here leaves
  // its visibility alone.
  code_ = new CodeFeld(model_, form);
  layout->addWidget(code_);
  signIn_ = new QPushButton(QStringLiteral("Anmelden"), form);
  signIn_->setAccessibleName(QStringLiteral("Anmelden"));
  layout->addWidget(signIn_, 0, Qt::AlignHCenter);
  layout->addStretch();

  // textEdited fires for typing but not for setText, so only what the user enters reaches the
  // settings.
  connect(server_, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_.settings().setValue(kServerKey, text); });
  connect(user_, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_.settings().setValue(kUserKey, text); });
  for (QLineEdit* edit : {server_, user_, password_}) {
    connect(edit, &QLineEdit::textChanged, this, &OnboardingView::refreshButtons);
    connect(edit, &QLineEdit::returnPressed, this, [this] { submitPassword(false); });
  }
  connect(code_, &CodeFeld::submitted, this, [this] { submitPassword(true); });
  connect(signIn_, &QPushButton::clicked, this, [this] {
    // A re-sign-in takes the server from the account, and the user name too when hasSignInEmail
    // holds; only then is email dereferenced. Otherwise the fields count.
    const auto& reauth = model_.reauthAccount();
    const QString server = reauth ? reauth->baseUrl : server_->text();
    const QString user = reauth && hasSignInEmail(*reauth) ? *reauth->email : user_->text();
    const std::optional<QString> code =
        model_.codeFeld() ? std::optional<QString>(code_->code()) : std::nullopt;
    model_.loginPassword(server, user, password_->text(), code);
  });
  return form;
}

FreigabeAnsicht* OnboardingView::approvalView() const {
  return approval_.data();
}

// Re-sign-in wins over adding an account when both are set, the same order cancel uses.
QString OnboardingView::subtitle() const {
  if (const auto& reauth = model_.reauthAccount()) {
    return QStringLiteral("Erneut anmelden \u2014 ") + reauth->label;
  }
  if (model_.addingAccount()) return QStringLiteral("Weiteres Konto anmelden");
  return QStringLiteral("Agenten-Anmeldung");
}

void OnboardingView::refresh() {
  // The chooser needs a stored account and no sign-in already chosen: with two accounts it shows;
  // with none, or once adding or re-sign-in starts, the form does.
  const bool chooser =
      !model_.accounts().isEmpty() && !model_.addingAccount() && !model_.reauthAccount();
  // Each of the two is made when it is first shown.
  if (chooser && !chooser_) {
    chooser_ = new AccountChooserView(model_, pages_);
    pages_->addWidget(chooser_);
  }
  if (!chooser && !formArea_) pages_->addWidget(buildForm());
  pages_->setCurrentWidget(chooser ? static_cast<QWidget*>(chooser_) : formArea_);
  // Until the form is built its widgets are null, so nothing below may run. Once built, it is kept
  // up to date even behind the chooser, which is how a changed target still clears the password.
  if (!formArea_) return;

  // Runs before main_ changes its page, so a password typed for another account is gone before the
  // password form is brought up.
  refreshTarget();
  refreshApproval();
  const auto& reauth = model_.reauthAccount();
  const bool approval = model_.freigabe().has_value();
  subtitle_->setText(subtitle());
  // Hiding the picker leaves mode_ alone, so the chosen mode returns after a re-sign-in or
  // approval.
  picker_->setVisible(!reauth && !approval);
  if (approval) {
    main_->setCurrentWidget(approvalPage_);
  } else if (reauth || mode_ == 1) {
    main_->setCurrentWidget(passwordForm_);
  } else {
    main_->setCurrentWidget(qrForm_);
  }
  // Only the current page takes room.
  for (int i = 0; i < main_->count(); ++i) {
    // A QStackedWidget sizes itself for its largest page; an Ignored policy takes a page out of
    // that comparison, so a short QR form is not given the height of the password form.
    QWidget* page = main_->widget(i);
    page->setSizePolicy(QSizePolicy::Preferred, page == main_->currentWidget()
                                                    ? QSizePolicy::Preferred
                                                    : QSizePolicy::Ignored);
  }
  main_->adjustSize();

  focusPasswordOnAppearing();

  cancel_->setVisible(!approval && (reauth || model_.addingAccount()));
  busy_->setVisible(model_.busy());
  const auto& message = model_.errorMessage();
  setWrappedText(error_, message.value_or(QString()));
  error_->setVisible(message.has_value());
  refreshButtons();
}

// Brings the approval view in line with the model: none without an approval, one otherwise.
// approval_ is a QPointer and turns null when the view is deleted, so the next approval builds a
// new one. An equal approval is left alone, as refresh also runs for busy and error changes.
void OnboardingView::refreshApproval() {
  const auto& freigabe = model_.freigabe();
  if (!freigabe) {
    delete approval_.data();
    return;
  }
  if (approval_) {
    if (!(approval_->approval() == *freigabe)) approval_->setApproval(*freigabe);
    return;
  }
  approval_ = new FreigabeAnsicht(model_, *freigabe, approvalPage_);
  approvalPage_->layout()->addWidget(approval_);
}

void OnboardingView::refreshTarget() {
  const auto& reauth = model_.reauthAccount();
  const std::optional<QString> target = reauth ? std::optional<QString>(reauth->key) : std::nullopt;
  // Keys are compared, not whole accounts: going from key a to key b or to none clears both
  // fields, while a refresh with the same key keeps them. A first sign-in and adding an account
  // both count as none.
  if (target != target_) {
    // Another account (or none): what was typed for the previous one must not be sent to it.
    password_->clear();
    code_->clear();
    target_ = target;
  }
  reauthHeader_->setVisible(reauth.has_value());
  server_->setVisible(!reauth);
  user_->setVisible(!reauth || !hasSignInEmail(*reauth));
  if (reauth) {
    reauthMain_->setText(accountMainLine(*reauth));
    reauthSub_->setText(reauthSubtitle(*reauth));
  }
}

// In a re-sign-in with a known email only the password has to be filled, since needsUser and
// needsServer are false and the hidden fields do not count. The code field is not looked at, so an
// empty code leaves the button enabled.
void OnboardingView::refreshButtons() {
  const bool busy = model_.busy();
  pair_->setEnabled(!qrEdit_->text().isEmpty() && !busy);
  signIn_->setEnabled(!password_->text().isEmpty() && !(needsUser() && user_->text().isEmpty()) &&
                      !(needsServer() && server_->text().isEmpty()) && !busy);
}

bool OnboardingView::needsServer() const {
  return !model_.reauthAccount();
}

bool OnboardingView::needsUser() const {
  const auto& reauth = model_.reauthAccount();
  return !reauth || !hasSignInEmail(*reauth);
}

void OnboardingView::focusPasswordOnAppearing() {
  // Current pages are compared instead of isVisible, which is false while the window is not yet
  // shown, as during the constructor.
  const bool shown =
      pages_->currentWidget() == formArea_ && main_->currentWidget() == passwordForm_;
  const bool appeared = shown && !passwordShown_;
  // Stored before the early returns: an appearance that sets no focus is used up all the same, and
  // filling the fields later does not pull the focus away.
  passwordShown_ = shown;
  // With a code asked for, the code field takes the focus itself.
  if (!appeared || model_.codeFeld()) return;
  if ((needsServer() && server_->text().isEmpty()) || (needsUser() && user_->text().isEmpty()))
    return;
  password_->setFocus(Qt::OtherFocusReason);
}

void OnboardingView::submitQr() {
  // click() ignores a disabled button but not a hidden one, hence the second test.
  if (pair_->isEnabled() && pair_->isVisible()) pair_->click();
}

// Return in a field follows the button's rule; the code field passes its code always.
void OnboardingView::submitPassword(bool fromCodeField) {
  if (!signIn_->isEnabled() || !signIn_->isVisible()) return;
  if (!fromCodeField) {
    signIn_->click();
    return;
  }
  // Goes past the button because its handler sends a code only while the model asks for one; here
  // even an empty field is passed on, as an empty string.
  const auto& reauth = model_.reauthAccount();
  const QString server = reauth ? reauth->baseUrl : server_->text();
  const QString user = reauth && hasSignInEmail(*reauth) ? *reauth->email : user_->text();
  model_.loginPassword(server, user, password_->text(), code_->code());
}

void OnboardingView::cancel() {
  if (model_.freigabe()) return;
  if (model_.reauthAccount()) {
    model_.cancelReauth();
  } else if (model_.addingAccount()) {
    model_.cancelAddAccount();
  }
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
  // Escape goes through the buttons, so it does exactly what a click does. refresh hides cancel_
  // during an approval, so the two do not compete, and a handled key returns early so that it does
  // not also reach the parent. cancel_ is null until the form is built.
  if (event->key() == Qt::Key_Escape) {
    if (approval_ && approval_->isVisible()) {
      approval_->cancelButton()->click();
      return;
    }
    if (cancel_ && cancel_->isVisible()) {
      cancel_->click();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

}  // namespace varnel::app::views

/*
 * Shows a phone approval in one of two blocks, waiting or expired, above a column of buttons that
 * call the session model directly. The constructor builds the widgets once; after that setApproval
 * swaps in the texts and QR content of a new approval, and refresh switches blocks and button
 * states from the model's flags. The model signals connected here run only refresh, so a new
 * approval has to be handed in through setApproval by the owner.
 */
#include "views/signin/freigabe_ansicht.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/busy_indicator.h"
#include "views/common/colors.h"
#include "views/common/mnemonic.h"
#include "views/common/text_styles.h"
#include "views/signin/qr_bild.h"

namespace varnel::app::views {

namespace {

// Plain text format keeps markup in a passed text from being interpreted. The palette is read back
// from the label after the style is applied, so the secondary colour derives from the label's own
// colours.
QLabel* plainLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter);
  applyTextStyle(label, style);
  if (secondary) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colors::secondary(palette));
    label->setPalette(palette);
  }
  return label;
}

// The button shows the escaped text, since Qt takes an ampersand there as a shortcut marker, while
// the accessible name keeps the unescaped one.
QPushButton* textButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(escapeMnemonic(text), parent);
  button->setAccessibleName(text);
  button->setFlat(true);
  applyTextStyle(button, TextStyle::callout);
  return button;
}

}  // namespace

FreigabeAnsicht::FreigabeAnsicht(model::SessionModel& model, const bindings::FfiApproval& approval,
                                 QWidget* parent)
    : QWidget(parent), model_(model), approval_(approval) {
  const auto& texts = model_.anmeldeTexte();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);

  QLabel* title = plainLabel(texts.title, TextStyle::title, false, this);
  QFont titleFont = title->font();
  titleFont.setBold(true);
  title->setFont(titleFont);
  layout->addWidget(title);

  // Expired: the text and one prominent renew button.
  expiredBlock_ = new QWidget(this);
  auto* expired = new QVBoxLayout(expiredBlock_);
  expired->setContentsMargins(0, 0, 0, 0);
  expired->setSpacing(14);
  expired->addWidget(plainLabel(texts.expired, TextStyle::callout, true, expiredBlock_));
  renewProminent_ = new QPushButton(escapeMnemonic(texts.renew), expiredBlock_);
  renewProminent_->setAccessibleName(texts.renew);
  renewProminent_->setDefault(true);
  expired->addWidget(renewProminent_, 0, Qt::AlignHCenter);
  layout->addWidget(expiredBlock_);

  // Waiting: hint, number, state line and the other ways.
  waitingBlock_ = new QWidget(this);
  auto* waiting = new QVBoxLayout(waitingBlock_);
  waiting->setContentsMargins(0, 0, 0, 0);
  waiting->setSpacing(14);
  waiting->addWidget(plainLabel(texts.numberHint, TextStyle::callout, false, waitingBlock_));
  number_ = plainLabel(QString(), TextStyle::body, false, waitingBlock_);
  number_->setObjectName(QStringLiteral("freigabe-zahl"));
  QFont numberFont = number_->font();
  numberFont.setPixelSize(64);
  numberFont.setBold(true);
  numberFont.setStyleHint(QFont::SansSerif);
  number_->setFont(numberFont);
  waiting->addWidget(number_);

  auto* stateRow = new QHBoxLayout;
  stateRow->setSpacing(8);
  stateRow->addStretch();
  spinner_ = new BusyIndicator(waitingBlock_, 14);
  stateRow->addWidget(spinner_);
  status_ = plainLabel(QString(), TextStyle::callout, true, waitingBlock_);
  // Undoes the wrapping plainLabel turns on: between the two stretches a wrapping label could
  // break the short state text over several lines.
  status_->setWordWrap(false);
  stateRow->addWidget(status_);
  stateRow->addStretch();
  waiting->addLayout(stateRow);

  otherWays_ = new QToolButton(waitingBlock_);
  otherWays_->setText(escapeMnemonic(texts.otherWays));
  otherWays_->setAccessibleName(texts.otherWays);
  otherWays_->setCheckable(true);
  otherWays_->setChecked(false);
  otherWays_->setAutoRaise(true);
  otherWays_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  otherWays_->setArrowType(Qt::RightArrow);
  waiting->addWidget(otherWays_, 0, Qt::AlignHCenter);

  section_ = new QWidget(waitingBlock_);
  auto* section = new QVBoxLayout(section_);
  section->setContentsMargins(0, 6, 0, 0);
  section->setSpacing(10);
  section->addWidget(plainLabel(texts.qrHint, TextStyle::footnote, true, section_));
  qr_ = new QrBild(model_, section_);
  qr_->setFixedSize(180, 180);
  section->addWidget(qr_, 0, Qt::AlignHCenter);
  code_ = plainLabel(QString(), TextStyle::title, false, section_);
  code_->setObjectName(QStringLiteral("freigabe-code"));
  QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The system's fixed-width font comes with its own size, so the title style's point size is
  // copied onto it.
  codeFont.setPointSizeF(textFont(TextStyle::title).pointSizeF());
  codeFont.setBold(true);
  code_->setFont(codeFont);
  code_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  section->addWidget(code_);
  // toggled fires only on a change, so the closed state is set by hand here to match the unchecked
  // button and its right arrow.
  section_->setVisible(false);
  waiting->addWidget(section_);
  layout->addWidget(waitingBlock_);

  // The section's open state lives in this button alone; neither setApproval nor refresh touches
  // it, so a renewed approval leaves it as the user set it.
  connect(otherWays_, &QToolButton::toggled, this, [this](bool open) {
    otherWays_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    section_->setVisible(open);
  });

  // Buttons: renew (waiting only), code instead, cancel.
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(6);
  renew_ = textButton(texts.renew, this);
  useCode_ = textButton(texts.useCode, this);
  cancel_ = textButton(texts.cancel, this);
  buttons->addWidget(renew_, 0, Qt::AlignHCenter);
  buttons->addWidget(useCode_, 0, Qt::AlignHCenter);
  buttons->addWidget(cancel_, 0, Qt::AlignHCenter);
  layout->addLayout(buttons);

  connect(renew_, &QPushButton::clicked, &model_, &model::SessionModel::freigabeErneuern);
  connect(renewProminent_, &QPushButton::clicked, &model_, &model::SessionModel::freigabeErneuern);
  connect(useCode_, &QPushButton::clicked, &model_, &model::SessionModel::codeStattHandy);
  connect(cancel_, &QPushButton::clicked, &model_, &model::SessionModel::anmeldungZuruecksetzen);

  connect(&model_, &model::SessionModel::freigabeAbgelaufenChanged, this,
          &FreigabeAnsicht::refresh);
  connect(&model_, &model::SessionModel::freigabeBestaetigtChanged, this,
          &FreigabeAnsicht::refresh);
  connect(&model_, &model::SessionModel::busyChanged, this, &FreigabeAnsicht::refresh);
  // Comes last because setApproval writes to the labels and the QR widget, and refresh to the
  // renew buttons, all of which must exist by now.
  setApproval(approval);
}

void FreigabeAnsicht::setApproval(const bindings::FfiApproval& approval) {
  approval_ = approval;
  const QString hint = model_.anmeldeTexte().numberHint;
  number_->setText(approval.numberText);
  // Read out alone, the number would say nothing about its use, so the hint goes first: number
  // text 42 gives the hint, a space and 42.
  number_->setAccessibleName(hint + QLatin1Char(' ') + approval.numberText);
  code_->setText(approval.codeGrouped);
  code_->setAccessibleName(approval.codeGrouped);
  qr_->setText(approval.qr);
  refresh();
}

void FreigabeAnsicht::refresh() {
  const auto& texts = model_.anmeldeTexte();
  const bool expired = model_.freigabeAbgelaufen();
  // Exactly one block is shown at a time. renew_ lies outside both blocks, so it is hidden
  // separately on expiry, when renewProminent_ takes its place; useCode_ and cancel_ stay in both
  // states.
  expiredBlock_->setVisible(expired);
  waitingBlock_->setVisible(!expired);
  renew_->setVisible(!expired);
  status_->setText(model_.freigabeBestaetigt() ? texts.approved : texts.waiting);
  // Both are switched whichever is visible, so the one that appears after a change of expiry
  // already has the right state.
  renew_->setEnabled(!model_.busy());
  renewProminent_->setEnabled(!model_.busy());
}

}  // namespace varnel::app::views

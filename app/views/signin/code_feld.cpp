/*
 * Builds a one-time-code entry from a line edit, a hint and a button that calls zurueckZumHandy,
 * driven by signals from the session model. The model changes connected to refresh make it read
 * the model's state anew and set visibility, focus and button state from it. The typed code stays
 * in the line edit, where the owner reads it through code(); Return only emits submitted, so the
 * sending is left to the owner.
 */
#include "views/signin/code_feld.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/colors.h"
#include "views/common/mnemonic.h"
#include "views/common/text_styles.h"

namespace varnel::app::views {

CodeFeld::CodeFeld(model::SessionModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      edit_(new QLineEdit(this)),
      hint_(new QLabel(this)),
      back_(new QPushButton(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);

  edit_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                             Qt::ImhNoAutoUppercase);
  layout->addWidget(edit_);

  hint_->setTextFormat(Qt::PlainText);
  hint_->setWordWrap(true);
  hint_->setAlignment(Qt::AlignHCenter);
  applyTextStyle(hint_, TextStyle::footnote);
  QPalette hintPalette = hint_->palette();
  hintPalette.setColor(QPalette::WindowText, colors::secondary(hintPalette));
  hint_->setPalette(hintPalette);
  layout->addWidget(hint_);

  back_->setFlat(true);
  applyTextStyle(back_, TextStyle::callout);
  layout->addWidget(back_, 0, Qt::AlignHCenter);

  connect(edit_, &QLineEdit::returnPressed, this, &CodeFeld::submitted);
  connect(back_, &QPushButton::clicked, this, [this] {
    edit_->clear();
    model_.zurueckZumHandy();
  });
  // Every rejected code empties the field, so the next one can be typed at once.
  connect(&model_, &model::SessionModel::codeAbsagenChanged, edit_, &QLineEdit::clear);
  connect(&model_, &model::SessionModel::codeFeldChanged, this, &CodeFeld::refresh);
  connect(&model_, &model::SessionModel::handyMoeglichChanged, this, &CodeFeld::refresh);
  connect(&model_, &model::SessionModel::busyChanged, this, &CodeFeld::refresh);
  refresh();
}

QString CodeFeld::code() const {
  return edit_->text();
}

void CodeFeld::clear() {
  edit_->clear();
}

// The texts come from the core, which loads after the first window has painted: they are set
// when the field is first asked for.
void CodeFeld::setTexts() {
  const auto& texts = model_.anmeldeTexte();
  edit_->setPlaceholderText(texts.codeField);
  edit_->setAccessibleName(texts.codeField);
  hint_->setText(texts.codeHint);
  // Qt reads an ampersand in button text as a shortcut marker, hence escapeMnemonic for the shown
  // text and the raw text for the accessible name.
  back_->setText(escapeMnemonic(texts.usePhone));
  back_->setAccessibleName(texts.usePhone);
  textsSet_ = true;
}

void CodeFeld::refresh() {
  const bool asked = model_.codeFeld();
  if (asked && !textsSet_) setTexts();
  setVisible(asked);
  // Focus moves only on the change from not asked to asked; a busy change while the code is being
  // typed runs refresh too and must not move it again.
  if (asked && !asked_) edit_->setFocus(Qt::OtherFocusReason);
  asked_ = asked;
  back_->setVisible(model_.handyMoeglich());
  back_->setEnabled(!model_.busy());
}

}  // namespace varnel::app::views

// Canned-response form: four fields over the form's buttons.
#include "views/manage/canned_edit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "model/session_model.h"
#include "views/common/colors.h"
#include "views/common/form_field.h"
#include "views/common/text_styles.h"
#include "views/manage/manage_rules.h"

namespace varnel::app::views {
// `existing` is tested for the window title before it is moved into existing_; this order holds
// because the base class is initialised before the members. Whether existing_ holds a value later
// tells editing from creating.
CannedEditDialog::CannedEditDialog(model::SessionModel& model, QString accountKey,
                                   std::optional<bindings::FfiCannedResponse> existing,
                                   QWidget* parent)
    : EditForm(model, std::move(accountKey),
               existing ? QStringLiteral("Textbaustein bearbeiten")
                        : QStringLiteral("Neuer Textbaustein"),
               parent),
      existing_(std::move(existing)),
      shortcut_(formField(QStringLiteral("Kürzel (z. B. /welcome)"), this)),
      title_(formField(QStringLiteral("Titel"), this)),
      category_(formField(QStringLiteral("Kategorie (optional)"), this)),
      body_(new QPlainTextEdit(this)) {
  setMinimumSize(460, 380);

  auto* bodyCaption = new QLabel(QStringLiteral("Text"), this);
  applyTextStyle(bodyCaption, TextStyle::caption);
  setSecondaryText(bodyCaption);
  bodyCaption->setBuddy(body_);
  body_->setAccessibleName(QStringLiteral("Text"));
  body_->setMinimumHeight(120);
  // Tab leaves the editor; Return stays in it as a line break.
  body_->setTabChangesFocus(true);

  // Without a record the fields stay empty. A record without a category shows an empty field, so
  // the two cases look alike in the form.
  if (existing_) {
    shortcut_->setText(existing_->shortcut);
    title_->setText(existing_->title);
    body_->setPlainText(existing_->body);
    category_->setText(existing_->category.value_or(QString()));
  }
  // Connected after the fields are filled, so filling them does not run updateSave() once per
  // field. The category is left out because savable() does not depend on it.
  connect(shortcut_, &QLineEdit::textChanged, this, &CannedEditDialog::updateSave);
  connect(title_, &QLineEdit::textChanged, this, &CannedEditDialog::updateSave);
  connect(body_, &QPlainTextEdit::textChanged, this, &CannedEditDialog::updateSave);
  // Sets the state for the starting texts, which no signal has reported.
  updateSave();

  layOutForm({{shortcut_, 0}, {title_, 0}, {category_, 0}, {bodyCaption, 0}, {body_, 1}}, 10);
}

bool CannedEditDialog::savable() const {
  return cannedSavable(shortcut_->text(), title_->text(), body_->toPlainText());
}

// Id 0 stands for a new response, otherwise the record's own id is passed. A category left empty
// goes out as an empty text, also when the record had none.
void CannedEditDialog::startSave(SaveDone done) {
  model_.saveCanned(existing_ ? existing_->id : 0, shortcut_->text(), title_->text(),
                    body_->toPlainText(), category_->text(), accountKey_, this, std::move(done));
}

}  // namespace varnel::app::views

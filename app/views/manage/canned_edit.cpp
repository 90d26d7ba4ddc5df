// Canned-response form: four fields, "Abbrechen" and the default button "Speichern".
#include "views/manage/canned_edit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/colors.h"
#include "views/common/text_styles.h"
#include "views/manage/manage_rules.h"
#include "views/manage/sheet_parts.h"

namespace varnel::app::views {
namespace {

QLineEdit* field(const QString& title, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setPlaceholderText(title);
  edit->setAccessibleName(title);
  return edit;
}

}  // namespace

CannedEditDialog::CannedEditDialog(model::SessionModel& model, QString accountKey,
                                   std::optional<bindings::FfiCannedResponse> existing,
                                   QWidget* parent)
    : QDialog(parent),
      model_(model),
      accountKey_(std::move(accountKey)),
      existing_(std::move(existing)),
      shortcut_(field(QStringLiteral("Kürzel (z. B. /welcome)"), this)),
      title_(field(QStringLiteral("Titel"), this)),
      category_(field(QStringLiteral("Kategorie (optional)"), this)),
      body_(new QPlainTextEdit(this)),
      error_(manage::errorLine(this)),
      cancel_(new QPushButton(QStringLiteral("Abbrechen"), this)),
      save_(new QPushButton(QStringLiteral("Speichern"), this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::WindowModal);
  setMinimumSize(460, 380);
  setWindowTitle(manage::windowTitle(heading(),
                                     manage::accountLabel(model_.accounts(), accountKey_),
                                     int(model_.accounts().size())));

  auto* headingLabel = new QLabel(heading(), this);
  QFont headingFont = textFont(TextStyle::title);
  headingFont.setBold(true);
  headingLabel->setFont(headingFont);

  auto* bodyCaption = new QLabel(QStringLiteral("Text"), this);
  applyTextStyle(bodyCaption, TextStyle::caption);
  QPalette secondary = bodyCaption->palette();
  secondary.setColor(QPalette::WindowText, colors::secondary(secondary));
  bodyCaption->setPalette(secondary);
  bodyCaption->setBuddy(body_);
  body_->setAccessibleName(QStringLiteral("Text"));
  body_->setMinimumHeight(120);
  // Tab leaves the editor; Return stays in it as a line break.
  body_->setTabChangesFocus(true);

  // Without an explicit default, Return in a line edit would press "Abbrechen".
  cancel_->setAutoDefault(false);
  save_->setDefault(true);
  cancel_->setAccessibleName(cancel_->text());
  save_->setAccessibleName(save_->text());
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, &CannedEditDialog::save);

  if (existing_) {
    shortcut_->setText(existing_->shortcut);
    title_->setText(existing_->title);
    body_->setPlainText(existing_->body);
    category_->setText(existing_->category.value_or(QString()));
  }
  connect(shortcut_, &QLineEdit::textChanged, this, &CannedEditDialog::updateSave);
  connect(title_, &QLineEdit::textChanged, this, &CannedEditDialog::updateSave);
  connect(body_, &QPlainTextEdit::textChanged, this, &CannedEditDialog::updateSave);
  updateSave();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(10);
  layout->addWidget(headingLabel);
  layout->addWidget(shortcut_);
  layout->addWidget(title_);
  layout->addWidget(category_);
  layout->addWidget(bodyCaption);
  layout->addWidget(body_, 1);
  layout->addWidget(error_);
  layout->addLayout(buttons);
  setTabOrder(shortcut_, title_);
  setTabOrder(title_, category_);
  setTabOrder(category_, body_);
  setTabOrder(body_, cancel_);
  setTabOrder(cancel_, save_);
  shortcut_->setFocus();
}

QString CannedEditDialog::heading() const {
  return existing_ ? QStringLiteral("Textbaustein bearbeiten")
                   : QStringLiteral("Neuer Textbaustein");
}

void CannedEditDialog::updateSave() {
  save_->setEnabled(!saving_ &&
                    manage::cannedSavable(shortcut_->text(), title_->text(), body_->toPlainText()));
}

void CannedEditDialog::save() {
  if (!save_->isEnabled()) return;
  const int64_t id = existing_ ? existing_->id : 0;
  saving_ = true;
  updateSave();
  model_.saveCanned(id, shortcut_->text(), title_->text(), body_->toPlainText(), category_->text(),
                    accountKey_, this,
                    [this](const std::optional<QString>& error) { saved(error); });
}

void CannedEditDialog::saved(const std::optional<QString>& error) {
  saving_ = false;
  updateSave();
  manage::showError(error_, error);
  if (!error) accept();
}

}  // namespace varnel::app::views

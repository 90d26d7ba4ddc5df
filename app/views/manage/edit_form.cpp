// Management form base: buttons, error line and the save that closes only on success.
#include "views/manage/edit_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/sheet_parts.h"
#include "views/manage/manage_rules.h"

namespace varnel::app::views {

// Runs the save cycle that the management forms share. A click on "Speichern" leads to save(),
// which hands startSave() a callback; that callback reaches saved(), which either accepts the
// dialog or shows the error and frees the button again. The button starts disabled because
// savable() is still pure virtual during this constructor, so a derived form must call
// updateSave() once its own state is ready.
EditForm::EditForm(model::SessionModel& model, QString accountKey, QString heading, QWidget* parent)
    : QDialog(parent),
      model_(model),
      accountKey_(std::move(accountKey)),
      heading_(std::move(heading)),
      error_(sheet::errorLine(this)),
      cancel_(new QPushButton(QStringLiteral("Abbrechen"), this)),
      save_(new QPushButton(QStringLiteral("Speichern"), this)) {
  // Uses the members, since the parameters of the same meaning were moved from above.
  sheet::setUp(this, managementTitle(heading_, model_.accounts(), accountKey_));
  cancel_->setAccessibleName(cancel_->text());
  save_->setAccessibleName(save_->text());
  // Without an explicit default, Return in a line edit would press "Abbrechen".
  cancel_->setAutoDefault(false);
  save_->setDefault(true);
  save_->setEnabled(false);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, &EditForm::save);
}

void EditForm::updateSave() {
  save_->setEnabled(!saving_ && savable());
}

void EditForm::layOutForm(const QList<Row>& rows, int spacing) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(spacing);
  layout->addWidget(sheet::heading(heading_, this));
  QWidget* previous = nullptr;
  for (const Row& row : rows) {
    layout->addWidget(row.first, row.second);
    // Rows that Tab cannot reach are laid out but left out of the tab chain.
    if (!(row.first->focusPolicy() & Qt::TabFocus)) continue;
    if (previous) {
      setTabOrder(previous, row.first);
    } else {
      row.first->setFocus();
    }
    previous = row.first;
  }
  layout->addWidget(error_);
  layout->addLayout(buttons);
  if (previous) setTabOrder(previous, cancel_);
  setTabOrder(cancel_, save_);
}

void EditForm::fixWidth(int width) {
  setFixedWidth(width);
  fixedSize_ = true;
  fitHeight();
}

void EditForm::save() {
  if (saving_ || !savable()) return;
  // Set before startSave(), so that a callback arriving at once still finds the state it has to
  // reset.
  saving_ = true;
  updateSave();
  startSave([this](const std::optional<QString>& error) { saved(error); });
}

void EditForm::saved(const std::optional<QString>& error) {
  saving_ = false;
  updateSave();
  sheet::showError(error_, error);
  if (!error) return accept();
  if (fixedSize_) fitHeight();
}

void EditForm::fitHeight() {
  // Showing or hiding the error line changes the layout, which must be recalculated before its
  // height is read.
  layout()->activate();
  // Wrapped text needs more height in a narrow form, so the height is asked for the current width
  // where the layout supports it.
  const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                   : layout()->totalSizeHint().height();
  setFixedHeight(height);
}

}  // namespace varnel::app::views

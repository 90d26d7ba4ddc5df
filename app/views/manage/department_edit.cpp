// Department form: name, description, two toggles, the order and the buttons.
#include "views/manage/department_edit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/manage/manage_rules.h"
#include "views/manage/order_stepper.h"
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

DepartmentEditDialog::DepartmentEditDialog(model::SessionModel& model, QString accountKey,
                                           std::optional<bindings::FfiDepartment> existing,
                                           QWidget* parent)
    : QDialog(parent),
      model_(model),
      accountKey_(std::move(accountKey)),
      existing_(std::move(existing)),
      name_(field(QStringLiteral("Name"), this)),
      description_(field(QStringLiteral("Beschreibung (optional)"), this)),
      active_(new QCheckBox(QStringLiteral("Aktiv"), this)),
      autoAssign_(new QCheckBox(QStringLiteral("Auto-Zuweisung"), this)),
      order_(new OrderStepper(this)),
      error_(manage::errorLine(this)),
      cancel_(new QPushButton(QStringLiteral("Abbrechen"), this)),
      save_(new QPushButton(QStringLiteral("Speichern"), this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::WindowModal);
  setFixedWidth(440);
  setWindowTitle(manage::windowTitle(heading(),
                                     manage::accountLabel(model_.accounts(), accountKey_),
                                     int(model_.accounts().size())));
  active_->setAccessibleName(active_->text());
  autoAssign_->setAccessibleName(autoAssign_->text());
  cancel_->setAccessibleName(cancel_->text());
  save_->setAccessibleName(save_->text());

  // A new department: empty texts, active, no automatic assignment, order 0.
  active_->setChecked(true);
  if (existing_) {
    name_->setText(existing_->name);
    description_->setText(existing_->description.value_or(QString()));
    active_->setChecked(existing_->isActive);
    order_->setValue(existing_->sortOrder.value_or(0));
    autoAssign_->setChecked(existing_->autoAssign.value_or(false));
  }

  // Without an explicit default, Return in a line edit would press "Abbrechen".
  cancel_->setAutoDefault(false);
  save_->setDefault(true);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, &DepartmentEditDialog::save);
  connect(name_, &QLineEdit::textChanged, this, &DepartmentEditDialog::updateSave);
  updateSave();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(12);
  layout->addWidget(manage::heading(heading(), this));
  layout->addWidget(name_);
  layout->addWidget(description_);
  layout->addWidget(active_);
  layout->addWidget(autoAssign_);
  layout->addWidget(order_);
  layout->addWidget(error_);
  layout->addLayout(buttons);
  setTabOrder(name_, description_);
  setTabOrder(description_, active_);
  setTabOrder(active_, autoAssign_);
  setTabOrder(autoAssign_, order_);
  setTabOrder(order_, cancel_);
  setTabOrder(cancel_, save_);
  fitHeight();
  name_->setFocus();
}

QString DepartmentEditDialog::heading() const {
  return existing_ ? QStringLiteral("Abteilung bearbeiten") : QStringLiteral("Neue Abteilung");
}

void DepartmentEditDialog::updateSave() {
  save_->setEnabled(!saving_ && !name_->text().isEmpty());
}

void DepartmentEditDialog::save() {
  if (!save_->isEnabled()) return;
  const int64_t id = existing_ ? existing_->id : 0;
  saving_ = true;
  updateSave();
  model_.saveDepartment(id, name_->text(), description_->text(), active_->isChecked(),
                        order_->value(), autoAssign_->isChecked(), accountKey_, this,
                        [this](const std::optional<QString>& error) { saved(error); });
}

void DepartmentEditDialog::saved(const std::optional<QString>& error) {
  saving_ = false;
  updateSave();
  manage::showError(error_, error);
  if (!error) return accept();
  fitHeight();
}

void DepartmentEditDialog::fitHeight() {
  layout()->activate();
  const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                   : layout()->totalSizeHint().height();
  setFixedHeight(height);
}

}  // namespace varnel::app::views

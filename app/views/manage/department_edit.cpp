// Department form: name, description, two toggles and the order over the form's buttons.
#include "views/manage/department_edit.h"

#include <QCheckBox>
#include <QLineEdit>

#include "model/session_model.h"
#include "views/common/form_field.h"
#include "views/manage/order_stepper.h"

namespace varnel::app::views {

// The title reads `existing` before existing_ takes it over, which is sound because the base class
// is initialised first.
DepartmentEditDialog::DepartmentEditDialog(model::SessionModel& model, QString accountKey,
                                           std::optional<bindings::FfiDepartment> existing,
                                           QWidget* parent)
    : EditForm(model, std::move(accountKey),
               existing ? QStringLiteral("Abteilung bearbeiten") : QStringLiteral("Neue Abteilung"),
               parent),
      existing_(std::move(existing)),
      name_(formField(QStringLiteral("Name"), this)),
      description_(formField(QStringLiteral("Beschreibung (optional)"), this)),
      active_(new QCheckBox(QStringLiteral("Aktiv"), this)),
      autoAssign_(new QCheckBox(QStringLiteral("Auto-Zuweisung"), this)),
      order_(new OrderStepper(this)) {
  active_->setAccessibleName(active_->text());
  autoAssign_->setAccessibleName(autoAssign_->text());

  // A new department: empty texts, active, no automatic assignment, order 0.
  active_->setChecked(true);
  // The record replaces the defaults set above. An order the record lacks is shown as 0 and a
  // missing automatic assignment as off; saving passes these shown values on, not their absence.
  if (existing_) {
    name_->setText(existing_->name);
    description_->setText(existing_->description.value_or(QString()));
    active_->setChecked(existing_->isActive);
    order_->setValue(existing_->sortOrder.value_or(0));
    autoAssign_->setChecked(existing_->autoAssign.value_or(false));
  }
  // Only the name decides savable(), so no other field needs to report its changes.
  connect(name_, &QLineEdit::textChanged, this, &DepartmentEditDialog::updateSave);
  updateSave();

  layOutForm({{name_, 0}, {description_, 0}, {active_, 0}, {autoAssign_, 0}, {order_, 0}}, 12);
  fixWidth(440);
}

// The text is not trimmed: a single blank is enough, an empty name is not.
bool DepartmentEditDialog::savable() const {
  return !name_->text().isEmpty();
}

// Id 0 marks a new department. Every field is sent, changed or not, with the toggles and the order
// read at the moment of saving.
void DepartmentEditDialog::startSave(SaveDone done) {
  model_.saveDepartment(existing_ ? existing_->id : 0, name_->text(), description_->text(),
                        active_->isChecked(), order_->value(), autoAssign_->isChecked(),
                        accountKey_, this, std::move(done));
}

}  // namespace varnel::app::views

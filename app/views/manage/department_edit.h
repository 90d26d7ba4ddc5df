// The form that creates or edits one department.
#pragma once

#include <optional>

#include "bindings/records.h"
#include "views/manage/edit_form.h"

class QCheckBox;
class QLineEdit;

namespace varnel::app::views {

class OrderStepper;

// Name, optional description, "Aktiv", "Auto-Zuweisung" and the order; "Speichern" once the name
// holds a character. Texts as typed, the order unchanged unless stepped. Saving and closing as
// every management form. Main thread.
class DepartmentEditDialog final : public EditForm {
  Q_OBJECT

 public:
  DepartmentEditDialog(model::SessionModel& model, QString accountKey,
                       std::optional<bindings::FfiDepartment> existing, QWidget* parent);

  QLineEdit* nameField() const { return name_; }
  QLineEdit* descriptionField() const { return description_; }
  QCheckBox* activeToggle() const { return active_; }
  QCheckBox* autoAssignToggle() const { return autoAssign_; }
  OrderStepper* order() const { return order_; }

 private:
  bool savable() const override;
  void startSave(SaveDone done) override;

  std::optional<bindings::FfiDepartment> existing_;
  QLineEdit* name_;
  QLineEdit* description_;
  QCheckBox* active_;
  QCheckBox* autoAssign_;
  OrderStepper* order_;
};

}  // namespace varnel::app::views

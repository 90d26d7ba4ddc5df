// The form that creates or edits one department.
#pragma once

#include <QDialog>
#include <optional>

#include "bindings/records.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class OrderStepper;

// Saves on the account it is given and closes at once; texts as typed, the order unchanged
// unless stepped. Deletes itself when closed. Main thread.
class DepartmentEditDialog final : public QDialog {
  Q_OBJECT

 public:
  DepartmentEditDialog(model::SessionModel& model, QString accountKey,
                       std::optional<bindings::FfiDepartment> existing, QWidget* parent);

  QString heading() const;
  QLineEdit* nameField() const { return name_; }
  QLineEdit* descriptionField() const { return description_; }
  QCheckBox* activeToggle() const { return active_; }
  QCheckBox* autoAssignToggle() const { return autoAssign_; }
  OrderStepper* order() const { return order_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  void save();

  model::SessionModel& model_;
  QString accountKey_;
  std::optional<bindings::FfiDepartment> existing_;
  QLineEdit* name_;
  QLineEdit* description_;
  QCheckBox* active_;
  QCheckBox* autoAssign_;
  OrderStepper* order_;
  QPushButton* cancel_;
  QPushButton* save_;
};

}  // namespace varnel::app::views

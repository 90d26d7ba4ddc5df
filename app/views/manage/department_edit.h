// The form that creates or edits one department.
#pragma once

#include <QDialog>
#include <optional>

#include "bindings/records.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class OrderStepper;

// Saves on the account it is given and closes once the save succeeded; a failed save keeps the
// form with its input and shows the error in it. "Speichern" rests while a save runs. Texts as
// typed, the order unchanged unless stepped. Deletes itself when closed. Main thread.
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
  // The failed save's text (hidden while there is none).
  QLabel* errorLabel() const { return error_; }
  bool saving() const { return saving_; }

 private:
  void updateSave();
  void save();
  void saved(const std::optional<QString>& error);
  // The fixed height the content needs (the error line comes and goes).
  void fitHeight();

  model::SessionModel& model_;
  QString accountKey_;
  std::optional<bindings::FfiDepartment> existing_;
  QLineEdit* name_;
  QLineEdit* description_;
  QCheckBox* active_;
  QCheckBox* autoAssign_;
  OrderStepper* order_;
  QLabel* error_;
  QPushButton* cancel_;
  QPushButton* save_;
  bool saving_ = false;
};

}  // namespace varnel::app::views

// The form that creates or edits one canned response.
#pragma once

#include <QDialog>
#include <optional>

#include "bindings/records.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

// Saves on the account it is given (the one its management dialog captured) and closes once the
// save succeeded; a failed save keeps the form with its input and shows the error in it.
// "Speichern" rests while a save runs. Texts are passed as typed. Deletes itself when closed.
// Main thread.
class CannedEditDialog final : public QDialog {
  Q_OBJECT

 public:
  CannedEditDialog(model::SessionModel& model, QString accountKey,
                   std::optional<bindings::FfiCannedResponse> existing, QWidget* parent);

  QLineEdit* shortcutField() const { return shortcut_; }
  QLineEdit* titleField() const { return title_; }
  QLineEdit* categoryField() const { return category_; }
  QPlainTextEdit* bodyField() const { return body_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }
  // The failed save's text (hidden while there is none).
  QLabel* errorLabel() const { return error_; }
  bool saving() const { return saving_; }
  QString heading() const;

 private:
  void updateSave();
  void save();
  void saved(const std::optional<QString>& error);

  model::SessionModel& model_;
  QString accountKey_;
  std::optional<bindings::FfiCannedResponse> existing_;
  QLineEdit* shortcut_;
  QLineEdit* title_;
  QLineEdit* category_;
  QPlainTextEdit* body_;
  QLabel* error_;
  QPushButton* cancel_;
  QPushButton* save_;
  bool saving_ = false;
};

}  // namespace varnel::app::views

// The form that creates or edits one canned response.
#pragma once

#include <QDialog>
#include <optional>

#include "bindings/records.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

// Saves on the account it is given (the one its management dialog captured) and closes at once,
// without waiting for the outcome. Texts are passed as typed. Deletes itself when closed.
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
  QString heading() const;

 private:
  void updateSave();
  void save();

  model::SessionModel& model_;
  QString accountKey_;
  std::optional<bindings::FfiCannedResponse> existing_;
  QLineEdit* shortcut_;
  QLineEdit* title_;
  QLineEdit* category_;
  QPlainTextEdit* body_;
  QPushButton* cancel_;
  QPushButton* save_;
};

}  // namespace varnel::app::views

// The form that creates or edits one canned response.
#pragma once

#include <optional>

#include "bindings/records.h"
#include "views/manage/edit_form.h"

class QLineEdit;
class QPlainTextEdit;

namespace varnel::app::views {

// Shortcut, title, optional category and text; "Speichern" once the first three of those hold a
// character. Texts are passed as typed. Saving and closing as every management form. Main thread.
class CannedEditDialog final : public EditForm {
  Q_OBJECT

 public:
  CannedEditDialog(model::SessionModel& model, QString accountKey,
                   std::optional<bindings::FfiCannedResponse> existing, QWidget* parent);

  QLineEdit* shortcutField() const { return shortcut_; }
  QLineEdit* titleField() const { return title_; }
  QLineEdit* categoryField() const { return category_; }
  QPlainTextEdit* bodyField() const { return body_; }

 private:
  bool savable() const override;
  void startSave(SaveDone done) override;

  std::optional<bindings::FfiCannedResponse> existing_;
  QLineEdit* shortcut_;
  QLineEdit* title_;
  QLineEdit* category_;
  QPlainTextEdit* body_;
};

}  // namespace varnel::app::views

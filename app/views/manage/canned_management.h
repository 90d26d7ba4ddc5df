// The management dialog of the canned responses of one account.
#pragma once

#include <QDialog>
#include <QPointer>

#include "views/manage/canned_edit.h"

class QLabel;
class QListView;
class QPushButton;
class QToolButton;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

// Manages the account resolved when it was opened, and only that one: every load, save and
// delete names it, and the list is that account's list, so opening another account's
// conversation meanwhile changes nothing here. Loads the list on every show. Deletes itself
// when closed. Main thread.
class CannedManagementDialog final : public QDialog {
  Q_OBJECT

 public:
  CannedManagementDialog(model::SessionModel& model, QWidget* parent);

  const QString& accountKey() const { return accountKey_; }
  QListView* list() const { return list_; }
  QLabel* emptyText() const { return empty_; }
  QToolButton* addButton() const { return add_; }
  QPushButton* doneButton() const { return done_; }
  // A failed delete's text (hidden while there is none).
  QLabel* errorLabel() const { return error_; }
  // The open edit form, or null.
  CannedEditDialog* editor() const { return editor_; }
  // Opens the edit form for the row (an invalid index: a new response).
  void openEditor(const QModelIndex& index);
  void deleteRow(const QModelIndex& index);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void updateEmpty();

  model::SessionModel& model_;
  QString accountKey_;
  QListView* list_;
  QLabel* empty_;
  QLabel* error_;
  QToolButton* add_;
  QPushButton* done_;
  QPointer<CannedEditDialog> editor_;
};

}  // namespace varnel::app::views

// The management dialog of the departments of one account.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>

#include "bindings/records.h"

class QLabel;
class QListView;
class QPushButton;
class QToolButton;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class DepartmentRowDelegate;

// Manages the account resolved when it was opened, and only that one (see the canned-response
// management). A row's "Mitglieder" opens the members at once while they load; elsewhere a click
// (or Return) opens the edit form. Loads the list on every show. Deletes itself when closed.
// Main thread.
class DepartmentManagementDialog final : public QDialog {
  Q_OBJECT

 public:
  DepartmentManagementDialog(model::SessionModel& model, QWidget* parent);

  const QString& accountKey() const { return accountKey_; }
  QListView* list() const { return list_; }
  QLabel* emptyText() const { return empty_; }
  QToolButton* addButton() const { return add_; }
  QPushButton* doneButton() const { return done_; }
  // A failed delete's text (hidden while there is none).
  QLabel* errorLabel() const { return error_; }
  DepartmentRowDelegate* delegate() const { return delegate_; }
  // The open edit form or members dialog, or null.
  QDialog* child() const { return child_; }
  void openEditor(const QModelIndex& index);
  void openMembers(const QModelIndex& index);
  void deleteRow(const QModelIndex& index);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rowClicked(const QModelIndex& index);

  model::SessionModel& model_;
  QString accountKey_;
  QListView* list_;
  DepartmentRowDelegate* delegate_;
  QLabel* empty_;
  QLabel* error_;
  QToolButton* add_;
  QPushButton* done_;
  QPointer<QDialog> child_;
  QPoint lastRelease_{-1, -1};
};

}  // namespace varnel::app::views

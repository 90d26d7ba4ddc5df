// The dialog that chooses the agents of one department.
#pragma once

#include <QDialog>
#include <QSet>
#include <cstdint>

#include "bindings/records.h"

class QListView;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class BusyIndicator;

// Shows a busy indicator until the members of this department of this account arrive, then
// every agent with a check. The initial checks are taken once, from that data only; until then
// "Speichern" stays disabled, so an early save, a late reply for another department or data of
// an earlier load can never replace the members. A click or Space toggles a row; Return saves.
// Deletes itself when closed. Main thread.
class DepartmentMembersDialog final : public QDialog {
  Q_OBJECT

 public:
  DepartmentMembersDialog(model::SessionModel& model, QString accountKey,
                          bindings::FfiDepartment department, QWidget* parent);

  bool loaded() const { return initialized_; }
  const QSet<int64_t>& selected() const { return selected_; }
  BusyIndicator* busy() const { return busy_; }
  QListView* list() const { return list_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }
  void toggle(const QModelIndex& index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void update();
  void save();

  model::SessionModel& model_;
  QString accountKey_;
  bindings::FfiDepartment department_;
  QSet<int64_t> selected_;
  bool initialized_ = false;
  QStandardItemModel* rows_;
  QStackedWidget* stack_;
  BusyIndicator* busy_;
  QListView* list_;
  QPushButton* cancel_;
  QPushButton* save_;
};

}  // namespace varnel::app::views

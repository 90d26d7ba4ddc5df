// The dialog that chooses the agents of one department.
#pragma once

#include <QSet>
#include <cstdint>

#include "bindings/records.h"
#include "views/manage/edit_form.h"

class QListView;
class QStackedWidget;
class QStandardItemModel;

namespace varnel::app::views {

class BusyIndicator;

// Shows a busy indicator until the members of this department of this account arrive, then
// every agent with a check. The initial checks are taken once, from that data only; until then
// "Speichern" stays disabled, so an early save, a late reply for another department or data of
// an earlier load can never replace the members. A click or Space toggles a row; Return saves.
// Saving and closing as every management form: a failed save keeps the checks and shows the
// error. Main thread.
class DepartmentMembersDialog final : public EditForm {
  Q_OBJECT

 public:
  DepartmentMembersDialog(model::SessionModel& model, QString accountKey,
                          bindings::FfiDepartment department, QWidget* parent);

  bool loaded() const { return initialized_; }
  const QSet<int64_t>& selected() const { return selected_; }
  BusyIndicator* busy() const { return busy_; }
  QListView* list() const { return list_; }
  void toggle(const QModelIndex& index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool savable() const override;
  void startSave(SaveDone done) override;
  void update();

  bindings::FfiDepartment department_;
  QSet<int64_t> selected_;
  bool initialized_ = false;
  QStandardItemModel* rows_;
  QStackedWidget* stack_;
  BusyIndicator* busy_;
  QListView* list_;
};

}  // namespace varnel::app::views

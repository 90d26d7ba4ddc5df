// The management dialog of the departments of one account.
#pragma once

#include <QPoint>

#include "views/manage/list_dialog.h"

namespace varnel::app::views {

class DepartmentRowDelegate;

// The account's departments. A row's "Mitglieder" opens the members at once while they load;
// elsewhere a click (or Return) opens the edit form. Manages, loads and deletes as every
// management list. Main thread.
class DepartmentManagementDialog final : public ListDialog {
  Q_OBJECT

 public:
  DepartmentManagementDialog(model::SessionModel& model, QWidget* parent);

  DepartmentRowDelegate* delegate() const { return delegate_; }
  // Opens the members of the row's department unless a form is open.
  void openMembers(const QModelIndex& index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void load() override;
  QDialog* makeEditor(const QModelIndex& index) override;
  int64_t rowId(const QModelIndex& index) const override;
  void remove(int64_t id, Done done) override;
  void rowClicked(const QModelIndex& index) override;

  DepartmentRowDelegate* delegate_;
  QPoint lastRelease_{-1, -1};
};

}  // namespace varnel::app::views

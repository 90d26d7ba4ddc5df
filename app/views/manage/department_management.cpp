// Department management: the account's list, the edit form, the members and deleting.
#include "views/manage/department_management.h"

#include <QListView>
#include <QMouseEvent>

#include "model/session_model.h"
#include "views/common/accessible_rows.h"
#include "views/manage/department_edit.h"
#include "views/manage/department_members.h"
#include "views/manage/department_rows.h"

namespace varnel::app::views {

// The delegate is kept as a member because rowClicked() later asks it where "Mitglieder" lies in a
// row. list() can be used in the initialiser since the base class is already built.
DepartmentManagementDialog::DepartmentManagementDialog(model::SessionModel& model, QWidget* parent)
    : ListDialog(model, QStringLiteral("Abteilungen"), parent),
      delegate_(new DepartmentRowDelegate(list())) {
  setMinimumSize(480, 480);
  // The extra action opens the members without depending on a click position, unlike rowClicked().
  showRows(makeDepartmentRows(model_.departmentsModel(accountKey_), list()), delegate_,
           QStringLiteral("Keine Abteilungen"),
           {{QStringLiteral("Mitglieder"), QStringLiteral("person.2"),
             [this](const QModelIndex& index) { openMembers(index); }}});
  // Mouse events of a scroll area arrive at its viewport, so a filter on the list itself would not
  // see the releases.
  list()->viewport()->installEventFilter(this);
}

void DepartmentManagementDialog::load() {
  model_.loadDepartments(accountKey_);
}

bool DepartmentManagementDialog::eventFilter(QObject* watched, QEvent* event) {
  // Where the last click ended, to tell "Mitglieder" from the rest of the row.
  if (watched == list()->viewport() && event->type() == QEvent::MouseButtonRelease) {
    // A filter runs before the viewport handles the event, so the position is stored before the
    // list reacts to the same release. The event is only noted here and then passed on to the base
    // class.
    lastRelease_ = static_cast<QMouseEvent*>(event)->position().toPoint();
  }
  return ListDialog::eventFilter(watched, event);
}

void DepartmentManagementDialog::rowClicked(const QModelIndex& index) {
  // visualRect() and the stored position are both in viewport coordinates, so they can be compared
  // directly even when the list is scrolled.
  if (delegate_->membersRect(list()->visualRect(index)).contains(lastRelease_)) {
    openMembers(index);
  } else {
    openEditor(index);
  }
}

// An invalid index leaves `existing` empty, which opens the form for a new department.
QDialog* DepartmentManagementDialog::makeEditor(const QModelIndex& index) {
  std::optional<bindings::FfiDepartment> existing;
  if (index.isValid()) existing = departmentAt(index);
  return new DepartmentEditDialog(model_, accountKey_, existing, this);
}

void DepartmentManagementDialog::openMembers(const QModelIndex& index) {
  // Does nothing while another form is open, so no second one is stacked and no members are
  // requested for it.
  if (formOpen() || !index.isValid()) return;
  const bindings::FfiDepartment department = departmentAt(index);
  // The members are requested before the dialog is built; the dialog gets the department copied
  // above, not the index, which a list reload could invalidate.
  model_.loadDeptMembers(department.id, accountKey_);
  openForm(new DepartmentMembersDialog(model_, accountKey_, department, this));
}

int64_t DepartmentManagementDialog::rowId(const QModelIndex& index) const {
  return departmentAt(index).id;
}

void DepartmentManagementDialog::remove(int64_t id, Done done) {
  model_.deleteDepartment(id, accountKey_, this, std::move(done));
}

}  // namespace varnel::app::views

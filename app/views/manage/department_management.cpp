// Department management: header, the account's list, the edit form, members and deleting.
#include "views/manage/department_management.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/accessible_rows.h"
#include "views/manage/department_edit.h"
#include "views/manage/department_members.h"
#include "views/manage/department_rows.h"
#include "views/manage/manage_rules.h"
#include "views/manage/row_actions.h"
#include "views/manage/sheet_parts.h"

namespace varnel::app::views {
namespace {

using Department = bindings::FfiDepartment;
constexpr int kRecordRole = model::RecordListModel<Department>::RecordRole;

Department departmentAt(const QModelIndex& index) {
  return index.data(kRecordRole).value<Department>();
}

}  // namespace

DepartmentManagementDialog::DepartmentManagementDialog(model::SessionModel& model, QWidget* parent)
    : QDialog(parent),
      model_(model),
      accountKey_(model.resolvedKey().value_or(QString())),
      list_(new QListView(this)),
      delegate_(new DepartmentRowDelegate(list_)),
      empty_(nullptr),
      error_(manage::errorLine(this)),
      add_(manage::plusButton(this)),
      done_(new QPushButton(QStringLiteral("Fertig"), this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::WindowModal);
  setMinimumSize(480, 480);
  const QString title = QStringLiteral("Abteilungen");
  setWindowTitle(manage::windowTitle(title, manage::accountLabel(model_.accounts(), accountKey_),
                                     int(model_.accounts().size())));

  // No default button: Return on a row opens it, and never closes the dialog.
  done_->setAutoDefault(false);
  done_->setAccessibleName(done_->text());
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  connect(add_, &QToolButton::clicked, this, [this] { openEditor({}); });
  auto* header = new QHBoxLayout;
  header->setContentsMargins(12, 12, 12, 12);
  header->addWidget(manage::heading(title, this));
  header->addStretch();
  header->addWidget(add_);
  header->addWidget(done_);

  list_->setAccessibleName(title);
  list_->setModel(makeDepartmentRows(model_.departmentsModel(accountKey_), list_));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setItemDelegate(delegate_);
  list_->viewport()->installEventFilter(this);
  connect(list_, &QListView::clicked, this, &DepartmentManagementDialog::rowClicked);
  connect(list_, &QListView::activated, this, &DepartmentManagementDialog::openEditor);
  new RowActions(list_,
                 {{QStringLiteral("Mitglieder"), QStringLiteral("person.2"),
                   [this](const QModelIndex& index) { openMembers(index); }},
                  {QStringLiteral("Löschen"), QStringLiteral("trash"),
                   [this](const QModelIndex& index) { deleteRow(index); }}},
                 [this](const QModelIndex& index) { deleteRow(index); });
  empty_ = manage::emptyOverlay(list_, QStringLiteral("Keine Abteilungen"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(header);
  layout->addWidget(manage::divider(this));
  error_->setContentsMargins(12, 6, 12, 6);
  layout->addWidget(error_);
  layout->addWidget(list_, 1);
  list_->setFocus();
}

void DepartmentManagementDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) model_.loadDepartments(accountKey_);
}

bool DepartmentManagementDialog::eventFilter(QObject* watched, QEvent* event) {
  // Where the last click ended, to tell "Mitglieder" from the rest of the row.
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    lastRelease_ = static_cast<QMouseEvent*>(event)->position().toPoint();
  }
  return QDialog::eventFilter(watched, event);
}

void DepartmentManagementDialog::rowClicked(const QModelIndex& index) {
  if (delegate_->membersRect(list_->visualRect(index)).contains(lastRelease_)) {
    openMembers(index);
  } else {
    openEditor(index);
  }
}

void DepartmentManagementDialog::openEditor(const QModelIndex& index) {
  // A click may also activate the row: one form at a time.
  if (child_ && child_->isVisible()) return;
  std::optional<Department> existing;
  if (index.isValid()) existing = departmentAt(index);
  child_ = new DepartmentEditDialog(model_, accountKey_, existing, this);
  child_->open();
}

void DepartmentManagementDialog::openMembers(const QModelIndex& index) {
  if ((child_ && child_->isVisible()) || !index.isValid()) return;
  const Department department = departmentAt(index);
  model_.loadDeptMembers(department.id, accountKey_);
  child_ = new DepartmentMembersDialog(model_, accountKey_, department, this);
  child_->open();
}

void DepartmentManagementDialog::deleteRow(const QModelIndex& index) {
  if (!index.isValid()) return;
  // At once and without confirmation; the row goes with the reload after the delete, and stays
  // with the error shown here when it fails.
  manage::showError(error_, std::nullopt);
  model_.deleteDepartment(
      departmentAt(index).id, accountKey_, this,
      [this](const std::optional<QString>& error) { manage::showError(error_, error); });
}

}  // namespace varnel::app::views

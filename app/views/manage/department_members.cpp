// Department members: busy until loaded, then the agents with their checks; the save.
#include "views/manage/department_members.h"

#include <QKeyEvent>
#include <QListView>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/accessible_rows.h"
#include "views/common/busy_indicator.h"
#include "views/common/sheet_parts.h"
#include "views/manage/department_rows.h"

namespace varnel::app::views {

// Lets the user check the agents of one department and hands the checked ids to the model for
// saving. The constructor stacks a busy page and the list, connects to the model's signal and then
// calls update() itself, so members that are already loaded show without waiting for a signal. The
// first matching data fills selected_; later updates only rebuild the rows from it. toggle()
// changes selected_ and then the row, and startSave() reads selected_ alone, so the rows are a
// view of that set and not its source.
DepartmentMembersDialog::DepartmentMembersDialog(model::SessionModel& model, QString accountKey,
                                                 bindings::FfiDepartment department,
                                                 QWidget* parent)
    : EditForm(model, std::move(accountKey), QStringLiteral("Mitglieder: ") + department.name,
               parent),
      department_(std::move(department)),
      rows_(new QStandardItemModel(this)),
      stack_(new QStackedWidget(this)),
      busy_(new BusyIndicator(stack_, 24)),
      list_(new QListView(stack_)) {
  setMinimumSize(420, 460);

  busy_->setAccessibleName(QStringLiteral("Mitglieder werden geladen"));
  sheet::setUpList(list_, QStringLiteral("Mitglieder"));
  list_->setModel(rows_);
  list_->setItemDelegate(new MemberRowDelegate(list_));
  // Toggled by a click or Space only: `activated` comes with Return, which saves.
  connect(list_, &QListView::clicked, this, &DepartmentMembersDialog::toggle);
  // Lets eventFilter() see Space before the list handles the key itself.
  list_->installEventFilter(this);
  auto* busyPage = new QWidget(stack_);
  auto* busyLayout = new QVBoxLayout(busyPage);
  busyLayout->addWidget(busy_, 0, Qt::AlignCenter);
  stack_->addWidget(busyPage);
  stack_->addWidget(list_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(sheet::header(sheet::heading(heading(), this), {cancelButton(), saveButton()}));
  layout->addWidget(sheet::divider(this));
  errorLabel()->setContentsMargins(12, 6, 12, 6);
  layout->addWidget(errorLabel());
  layout->addWidget(stack_, 1);
  setTabOrder(list_, cancelButton());
  setTabOrder(cancelButton(), saveButton());

  connect(&model_, &model::SessionModel::deptMembersChanged, this,
          &DepartmentMembersDialog::update);
  update();
}

void DepartmentMembersDialog::update() {
  const auto& loaded = model_.deptMembers();
  const bool ours =
      loaded && loaded->accountKey == accountKey_ && loaded->departmentId == department_.id;
  // This also runs after the first load: data for another department or account brings the busy
  // page back, while selected_ keeps the checks made so far.
  if (!ours) {
    stack_->setCurrentIndex(0);
    return;
  }
  if (!initialized_) {
    // Once, from this department's data: members missing from allAgents stay selected.
    for (const auto& member : loaded->members.members) selected_.insert(member.id);
    initialized_ = true;
    updateSave();
  }
  // Read before clear(), which drops the current index. Without a current row this is -1, and the
  // clamp below turns it into row 0.
  const int current = list_->currentIndex().row();
  rows_->clear();
  for (const auto& agent : loaded->members.allAgents) {
    auto* item = new QStandardItem(agent.name);
    item->setData(QVariant::fromValue<qint64>(agent.id), MemberRowDelegate::kIdRole);
    item->setData(agent.email.value_or(QString()), MemberRowDelegate::kEmailRole);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // Checks come from selected_ and not from the reply, so a reload keeps unsaved toggles. With
    // members 4 and 9 and agents 4 and 5, row 4 is checked, row 5 is not, and 9 has no row but is
    // still saved.
    item->setCheckState(selected_.contains(agent.id) ? Qt::Checked : Qt::Unchecked);
    item->setAccessibleText(
        spokenRow({agent.name.simplified(), agent.email.value_or(QString()).simplified()}));
    rows_->appendRow(item);
  }
  stack_->setCurrentIndex(1);
  // An empty list must skip this, because std::clamp needs an upper bound not below the lower one
  // and would get -1. If row 7 was current and five rows remain, row 4 becomes current.
  if (rows_->rowCount() > 0) {
    list_->setCurrentIndex(rows_->index(std::clamp(current, 0, rows_->rowCount() - 1), 0));
  }
  list_->setFocus();
}

void DepartmentMembersDialog::toggle(const QModelIndex& index) {
  // Space passes the list's current index, which is invalid when there are no rows.
  if (!index.isValid() || !initialized_) return;
  const int64_t id = index.data(MemberRowDelegate::kIdRole).toLongLong();
  const bool checked = !selected_.contains(id);
  if (checked) {
    selected_.insert(id);
  } else {
    selected_.remove(id);
  }
  rows_->setData(index, checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

bool DepartmentMembersDialog::eventFilter(QObject* watched, QEvent* event) {
  // Only Space without modifiers toggles. Returning true ends the key there, so the list does not
  // act on it as well.
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
      toggle(list_->currentIndex());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool DepartmentMembersDialog::savable() const {
  return initialized_;
}

void DepartmentMembersDialog::startSave(SaveDone done) {
  // The ids go out in the set's arbitrary order. An empty set is a valid save and sends an empty
  // list.
  model_.saveDeptMembers(department_.id, QList<int64_t>(selected_.begin(), selected_.end()),
                         accountKey_, this, std::move(done));
}

}  // namespace varnel::app::views

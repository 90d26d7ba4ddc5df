// Management list base: header, list, row actions, deleting and the one open form.
#include "views/manage/list_dialog.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "model/session_model.h"
#include "views/common/sheet_parts.h"
#include "views/manage/manage_rules.h"

namespace varnel::app::views {

ListDialog::ListDialog(model::SessionModel& model, const QString& title, QWidget* parent)
    : QDialog(parent),
      model_(model),
      accountKey_(model.resolvedKey().value_or(QString())),
      list_(new QListView(this)),
      error_(sheet::errorLine(this)),
      add_(sheet::plusButton(this)),
      done_(new QPushButton(QStringLiteral("Fertig"), this)) {
  sheet::setUp(this, managementTitle(title, model_.accounts(), accountKey_));

  done_->setAutoDefault(false);
  done_->setAccessibleName(done_->text());
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  connect(add_, &QToolButton::clicked, this, [this] { openEditor({}); });

  sheet::setUpList(list_, title);
  connect(list_, &QListView::clicked, this, &ListDialog::rowClicked);
  connect(list_, &QListView::activated, this, &ListDialog::openEditor);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(sheet::header(sheet::heading(title, this), {add_, done_}));
  layout->addWidget(sheet::divider(this));
  error_->setContentsMargins(12, 6, 12, 6);
  layout->addWidget(error_);
  layout->addWidget(list_, 1);
  list_->setFocus();
}

void ListDialog::showRows(QAbstractItemModel* rows, QAbstractItemDelegate* delegate,
                          const QString& emptyText, QList<RowActions::Action> actions) {
  // Connected before the list sees the model, so these run before the selection model moves
  // a removed current row to its neighbour: a reload that takes the current row away leaves no
  // row current, and Delete never reaches a row the agent did not choose.
  connect(rows, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex& parent, int first, int last) {
            const QModelIndex current = list_->currentIndex();
            currentGoes_ = current.isValid() && current.parent() == parent &&
                           current.row() >= first && current.row() <= last;
          });
  connect(rows, &QAbstractItemModel::rowsRemoved, this, [this] {
    if (std::exchange(currentGoes_, false)) list_->selectionModel()->clearCurrentIndex();
  });
  list_->setModel(rows);
  list_->setItemDelegate(delegate);
  actions.append({QStringLiteral("Löschen"), QStringLiteral("trash"),
                  [this](const QModelIndex& index) { deleteRow(index); }});
  new RowActions(list_, std::move(actions), [this](const QModelIndex& index) { deleteRow(index); });
  empty_ = sheet::emptyOverlay(list_, emptyText);
}

void ListDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) load();
}

bool ListDialog::formOpen() const {
  return child_ && child_->isVisible();
}

void ListDialog::openForm(QDialog* form) {
  child_ = form;
  child_->open();
}

void ListDialog::rowClicked(const QModelIndex& index) {
  openEditor(index);
}

void ListDialog::openEditor(const QModelIndex& index) {
  // A click may also activate the row: one form at a time.
  if (formOpen()) return;
  openForm(makeEditor(index));
}

void ListDialog::deleteRow(const QModelIndex& index) {
  if (!index.isValid() || deleting_) return;
  const int64_t id = rowId(index);
  if (deleted_.contains(id)) return;  // its row waits for the reload
  deleting_ = true;
  sheet::showError(error_, std::nullopt);
  remove(id, [this, id](const std::optional<QString>& error) {
    deleting_ = false;
    if (!error) deleted_.insert(id);
    sheet::showError(error_, error);
  });
}

}  // namespace varnel::app::views

// Canned-response management: header, the account's list, the edit form and deleting.
#include "views/manage/canned_management.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/accessible_rows.h"
#include "views/conversation/canned_rows.h"
#include "views/conversation/picker_row_delegate.h"
#include "views/manage/canned_edit.h"
#include "views/manage/manage_rules.h"
#include "views/manage/row_actions.h"
#include "views/manage/sheet_parts.h"

namespace varnel::app::views {
namespace {

using Response = bindings::FfiCannedResponse;
constexpr int kRecordRole = model::RecordListModel<Response>::RecordRole;

Response responseAt(const QModelIndex& index) {
  return index.data(kRecordRole).value<Response>();
}

}  // namespace

CannedManagementDialog::CannedManagementDialog(model::SessionModel& model, QWidget* parent)
    : QDialog(parent),
      model_(model),
      accountKey_(model.resolvedKey().value_or(QString())),
      list_(new QListView(this)),
      empty_(nullptr),
      error_(manage::errorLine(this)),
      add_(manage::plusButton(this)),
      done_(new QPushButton(QStringLiteral("Fertig"), this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::WindowModal);
  setMinimumSize(460, 480);
  const QString title = QStringLiteral("Textbausteine");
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
  list_->setModel(makeCannedRows(model_.cannedListModel(accountKey_), list_));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setResizeMode(QListView::Adjust);
  list_->setItemDelegate(makeCannedRowDelegate(list_));
  connect(list_, &QListView::clicked, this, &CannedManagementDialog::openEditor);
  connect(list_, &QListView::activated, this, &CannedManagementDialog::openEditor);
  new RowActions(list_,
                 {{QStringLiteral("Löschen"), QStringLiteral("trash"),
                   [this](const QModelIndex& index) { deleteRow(index); }}},
                 [this](const QModelIndex& index) { deleteRow(index); });
  empty_ = manage::emptyOverlay(list_, QStringLiteral("Keine Textbausteine"));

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

void CannedManagementDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) model_.loadCanned(accountKey_);
}

void CannedManagementDialog::openEditor(const QModelIndex& index) {
  // A click may also activate the row: one form at a time.
  if (editor_ && editor_->isVisible()) return;
  std::optional<Response> existing;
  if (index.isValid()) existing = responseAt(index);
  editor_ = new CannedEditDialog(model_, accountKey_, existing, this);
  editor_->open();
}

void CannedManagementDialog::deleteRow(const QModelIndex& index) {
  if (!index.isValid()) return;
  // At once and without confirmation; the row goes with the reload after the delete, and stays
  // with the error shown here when it fails.
  manage::showError(error_, std::nullopt);
  model_.deleteCanned(
      responseAt(index).id, accountKey_, this,
      [this](const std::optional<QString>& error) { manage::showError(error_, error); });
}

}  // namespace varnel::app::views

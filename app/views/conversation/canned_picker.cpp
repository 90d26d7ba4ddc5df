// Canned-response picker: header, list and its empty text.
#include "views/conversation/canned_picker.h"

#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/accessible_rows.h"
#include "views/common/canned_rows.h"
#include "views/common/picker_row_delegate.h"
#include "views/common/sheet_parts.h"

namespace varnel::app::views {

CannedPicker::CannedPicker(model::SessionModel& model, const QString& accountKey, QWidget* parent)
    : QDialog(parent),
      list_(new QListView(this)),
      empty_(new EmptyOverlay(list_, QStringLiteral("Keine Textbausteine"))),
      cancel_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  sheet::setUp(this, QStringLiteral("Textbaustein einfügen"));
  setMinimumSize(420, 420);

  // Push buttons in a dialog are auto-default unless told otherwise, and Return would then press
  // "Abbrechen" instead of picking the current row.
  cancel_->setAutoDefault(false);
  cancel_->setDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  sheet::setUpList(list_, QStringLiteral("Textbausteine"));
  // The model must be set before the connections below, which take it from the list. The list is
  // passed as parent to both the rows and the delegate.
  list_->setModel(makeCannedRows(model.cannedListModel(accountKey), list_));
  list_->setItemDelegate(makeCannedRowDelegate(list_));
  connect(list_, &QListView::clicked, this, &CannedPicker::choose);
  // Where the platform activates on a single click, one click emits both signals; `chosen_` lets
  // only the first through.
  connect(list_, &QListView::activated, this, &CannedPicker::choose);

  QAbstractItemModel* rows = list_->model();
  connect(rows, &QAbstractItemModel::rowsInserted, this, &CannedPicker::updateEmpty);
  connect(rows, &QAbstractItemModel::rowsRemoved, this, &CannedPicker::updateEmpty);
  connect(rows, &QAbstractItemModel::modelReset, this, &CannedPicker::updateEmpty);
  // The responses may be loaded already, in which case no model signal would set the first state.
  updateEmpty();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(sheet::header(sheet::heading(windowTitle(), this), {cancel_}));
  layout->addWidget(sheet::divider(this));
  layout->addWidget(list_, 1);
}

void CannedPicker::updateEmpty() {
  // Runs on every insert, removal and reset. A valid current row is kept, so rows that load later
  // do not move the user's place back to the top.
  const bool none = list_->model()->rowCount() == 0;
  empty_->setWanted(none);
  // Where Return picks; shown as the focus frame, not as a choice.
  if (!none && !list_->currentIndex().isValid())
    list_->setCurrentIndex(list_->model()->index(0, 0));
}

void CannedPicker::choose(const QModelIndex& index) {
  // Never reset, so one picker emits `picked` at most once; a second choice needs a new picker.
  if (chosen_ || !index.isValid()) return;
  chosen_ = true;
  // Emitting does not close the sheet: the receiver does that once it has taken the body.
  Q_EMIT picked(cannedResponseAt(index).body);
}

}  // namespace varnel::app::views

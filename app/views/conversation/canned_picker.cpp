// Canned-response picker: header, list and its empty text.
#include "views/conversation/canned_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/accessible_rows.h"
#include "views/common/text_styles.h"
#include "views/conversation/canned_rows.h"
#include "views/conversation/picker_row_delegate.h"

namespace varnel::app::views {
namespace {

constexpr int kRecordRole = model::RecordListModel<bindings::FfiCannedResponse>::RecordRole;

bindings::FfiCannedResponse responseAt(const QModelIndex& index) {
  return index.data(kRecordRole).value<bindings::FfiCannedResponse>();
}

}  // namespace

CannedPicker::CannedPicker(model::SessionModel& model, const QString& accountKey, QWidget* parent)
    : QDialog(parent),
      list_(new QListView(this)),
      empty_(new EmptyOverlay(list_, QStringLiteral("Keine Textbausteine"))),
      cancel_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::WindowModal);
  setWindowTitle(QStringLiteral("Textbaustein einfügen"));
  setMinimumSize(420, 420);

  auto* title = new QLabel(QStringLiteral("Textbaustein einfügen"), this);
  QFont titleFont = textFont(TextStyle::title);
  titleFont.setBold(true);
  title->setFont(titleFont);
  cancel_->setAutoDefault(false);
  cancel_->setDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(12, 12, 12, 12);
  header->addWidget(title);
  header->addStretch();
  header->addWidget(cancel_);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);

  list_->setAccessibleName(QStringLiteral("Textbausteine"));
  list_->setModel(makeCannedRows(model.cannedListModel(accountKey), list_));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setResizeMode(QListView::Adjust);
  list_->setItemDelegate(makeCannedRowDelegate(list_));
  connect(list_, &QListView::clicked, this, &CannedPicker::choose);
  connect(list_, &QListView::activated, this, &CannedPicker::choose);

  QAbstractItemModel* rows = list_->model();
  connect(rows, &QAbstractItemModel::rowsInserted, this, &CannedPicker::updateEmpty);
  connect(rows, &QAbstractItemModel::rowsRemoved, this, &CannedPicker::updateEmpty);
  connect(rows, &QAbstractItemModel::modelReset, this, &CannedPicker::updateEmpty);
  updateEmpty();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(header);
  layout->addWidget(divider);
  layout->addWidget(list_, 1);
}

void CannedPicker::updateEmpty() {
  const bool none = list_->model()->rowCount() == 0;
  empty_->setWanted(none);
  if (!none && !list_->currentIndex().isValid())
    list_->setCurrentIndex(list_->model()->index(0, 0));
}

void CannedPicker::choose(const QModelIndex& index) {
  if (chosen_ || !index.isValid()) return;
  chosen_ = true;
  Q_EMIT picked(responseAt(index).body);
}

}  // namespace varnel::app::views

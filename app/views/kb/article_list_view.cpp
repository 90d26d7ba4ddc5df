/*
 * Adds two things to a plain list view: one signal for a chosen row, from mouse or keyboard, and a
 * text shown over the list while it is empty. Row changes, a model reset, a new model and the two
 * setters all lead to showEmpty(), which alone decides whether the overlay is wanted.
 */
#include "views/kb/article_list_view.h"

#include <QKeyEvent>

#include "views/common/empty_overlay.h"
#include "views/common/row_list.h"

namespace varnel::app::views {

ArticleListView::ArticleListView(QWidget* parent) : QListView(parent) {
  setUniformItemSizes(false);
  // A row opens its article; none stays marked once the sheet closed.
  setUpRowList(this);
  connect(this, &QListView::clicked, this, &ArticleListView::chosen);
}

void ArticleListView::setEmptyText(const QString& text) {
  if (!empty_) empty_ = new EmptyOverlay(this, text);
  empty_->setText(text);
  showEmpty();
}

void ArticleListView::setEmptyTextShown(bool shown) {
  if (emptyShown_ == shown) return;
  emptyShown_ = shown;
  showEmpty();
}

bool ArticleListView::showsEmptyText() const {
  return empty_ && empty_->wanted();
}

QLabel* ArticleListView::emptyLabel() const {
  return empty_;
}

void ArticleListView::setModel(QAbstractItemModel* rows) {
  // Runs before the base call, while model() is still the old one; afterwards it would cut the
  // connections the base class has just made.
  if (model()) disconnect(model(), nullptr, this, nullptr);
  QListView::setModel(rows);
  if (!rows) return;
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
    connect(rows, signal, this, &ArticleListView::showEmpty);
  }
  connect(rows, &QAbstractItemModel::modelReset, this, &ArticleListView::showEmpty);
  showEmpty();
}

void ArticleListView::showEmpty() {
  // A list without a model counts as empty.
  if (empty_) empty_->setWanted(emptyShown_ && (!model() || model()->rowCount() == 0));
}

void ArticleListView::keyPressEvent(QKeyEvent* event) {
  // Taken here, the key reaches neither the base class nor a dialog's default button. While a row
  // is being edited, Return is left to the base class.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      currentIndex().isValid() && state() != EditingState) {
    Q_EMIT chosen(currentIndex());
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

}  // namespace varnel::app::views

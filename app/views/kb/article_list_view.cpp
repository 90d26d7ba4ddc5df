#include "views/kb/article_list_view.h"

#include <QKeyEvent>
#include <QPainter>

#include "views/common/colors.h"

namespace varnel::app::views {

ArticleListView::ArticleListView(QWidget* parent) : QListView(parent) {
  setUniformItemSizes(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  connect(this, &QListView::clicked, this, &ArticleListView::chosen);
}

void ArticleListView::setEmptyText(const QString& text) {
  emptyText_ = text;
  viewport()->update();
}

void ArticleListView::setEmptyTextShown(bool shown) {
  if (emptyShown_ == shown) return;
  emptyShown_ = shown;
  viewport()->update();
}

bool ArticleListView::showsEmptyText() const {
  return emptyShown_ && (!model() || model()->rowCount() == 0);
}

void ArticleListView::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      currentIndex().isValid() && state() != EditingState) {
    Q_EMIT chosen(currentIndex());
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

void ArticleListView::paintEvent(QPaintEvent* event) {
  QListView::paintEvent(event);
  if (!showsEmptyText()) return;
  QPainter painter(viewport());
  painter.setPen(colors::secondary(palette()));
  painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
}

}  // namespace varnel::app::views

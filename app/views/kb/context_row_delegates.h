// The context panel's painted rows: one line of text with a trailing status badge or percentage.
#pragma once

#include <QStyledItemDelegate>

namespace varnel::app::views {

// Earlier sessions (rows of FfiSession): the last message or "Session #id", elided to one line,
// and the status badge at the trailing edge. Main thread.
class EarlierSessionDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Related articles (rows of AccountArticle): the title, elided to one line, and the relevance
// percentage at the trailing edge when there is one. Main thread.
class RelatedArticleDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace varnel::app::views

#include "views/kb/context_row_delegates.h"

#include <QApplication>
#include <QPainter>

#include "model/session_model.h"
#include "views/common/colors.h"
#include "views/common/text_styles.h"
#include "views/kb/context_rules.h"
#include "views/sessions/status_badge.h"

namespace varnel::app::views {
namespace {

constexpr int kPadX = 6;
constexpr int kPadY = 5;
constexpr int kGap = 8;

int rowHeight() {
  return QFontMetrics(textFont(TextStyle::body)).height() + 2 * kPadY;
}

void paintBackground(QPainter* painter, const QStyleOptionViewItem& option) {
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  QStyleOptionViewItem background = option;
  background.text.clear();
  background.icon = QIcon();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
}

QColor inkOf(const QStyleOptionViewItem& option) {
  return (option.state & QStyle::State_Selected) ? option.palette.color(QPalette::HighlightedText)
                                                 : option.palette.color(QPalette::Text);
}

// The leading text in the rest of the row, elided to one line. Painted, so never markup.
void paintLeading(QPainter* painter, const QStyleOptionViewItem& option, int rightEdge,
                  const QString& text) {
  const QFont font = textFont(TextStyle::body);
  const QRect area(option.rect.left() + kPadX, option.rect.top(),
                   std::max(0, rightEdge - option.rect.left() - kPadX), option.rect.height());
  QString line = text;
  line.replace(u'\n', u' ');
  painter->setFont(font);
  painter->setPen(inkOf(option));
  painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QFontMetrics(font).elidedText(line, Qt::ElideRight, area.width()));
}

}  // namespace

void EarlierSessionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  const auto session = index.data(model::SessionModel::ListModel<bindings::FfiSession>::RecordRole)
                           .value<bindings::FfiSession>();
  painter->save();
  paintBackground(painter, option);
  const QRect badge = paintStatusBadge(*painter, option.rect.right() - kPadX,
                                       option.rect.center().y(), session.status, option.palette);
  paintLeading(painter, option, badge.left() - kGap, earlierSessionText(session));
  painter->restore();
}

QSize EarlierSessionDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return {200, rowHeight()};
}

void RelatedArticleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  const auto row = index.data(model::SessionModel::ListModel<model::AccountArticle>::RecordRole)
                       .value<model::AccountArticle>();
  painter->save();
  paintBackground(painter, option);
  int rightEdge = option.rect.right() - kPadX;
  if (const auto percent = relevancePercent(row.article.relevance)) {
    const QFont font = textFont(TextStyle::caption);
    const int width = QFontMetrics(font).horizontalAdvance(*percent);
    const QRect area(rightEdge - width, option.rect.top(), width, option.rect.height());
    painter->setFont(font);
    painter->setPen((option.state & QStyle::State_Selected) ? inkOf(option)
                                                            : colors::secondary(option.palette));
    painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, *percent);
    rightEdge = area.left() - kGap;
  }
  paintLeading(painter, option, rightEdge, row.article.title);
  painter->restore();
}

QSize RelatedArticleDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return {200, rowHeight()};
}

}  // namespace varnel::app::views

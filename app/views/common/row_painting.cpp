// Row painting.
#include "views/common/row_painting.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include "views/common/colors.h"

namespace varnel::app::views::rows {
namespace {

constexpr qreal kFocusFrameWidth = 2;

}  // namespace

void paintBackground(QPainter* painter, QStyleOptionViewItem option) {
  option.text.clear();
  option.icon = QIcon();
  option.features &= ~QStyleOptionViewItem::HasCheckIndicator;
  // The style draws a focus rectangle only after a focus change by Tab: the frame is ours.
  const bool focus = option.state & QStyle::State_HasFocus;
  option.state &= ~QStyle::State_HasFocus;
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);
  if (focus) paintFocusFrame(painter, option);
}

void paintFocusFrame(QPainter* painter, const QStyleOptionViewItem& option) {
  const bool selected = option.state & QStyle::State_Selected;
  QPen pen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight));
  pen.setWidthF(kFocusFrameWidth);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  const qreal inset = 1 + kFocusFrameWidth / 2;
  painter->drawRoundedRect(QRectF(option.rect).adjusted(inset, inset, -inset, -inset), 4, 4);
  painter->restore();
}

QColor ink(const QStyleOptionViewItem& option, bool secondary) {
  if (option.state & QStyle::State_Selected) return option.palette.color(QPalette::HighlightedText);
  return secondary ? colors::secondary(option.palette) : option.palette.color(QPalette::Text);
}

void drawLine(QPainter* painter, const QRect& rect, const QFont& font, const QColor& color,
              const QString& text, Qt::Alignment horizontal) {
  painter->setFont(font);
  painter->setPen(color);
  painter->drawText(rect, horizontal | Qt::AlignVCenter | Qt::TextSingleLine,
                    QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()));
}

}  // namespace varnel::app::views::rows

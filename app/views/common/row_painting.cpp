// Row painting.
#include "views/common/row_painting.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include "views/common/colors.h"
#include "views/common/focus_frame.h"

namespace varnel::app::views::rows {

// `option` is taken by value, so the text, icon and focus state cleared here are still there in
// the caller's option when the delegate goes on to paint its own lines.
void paintBackground(QPainter* painter, QStyleOptionViewItem option) {
  option.text.clear();
  option.icon = QIcon();
  option.features &= ~QStyleOptionViewItem::HasCheckIndicator;
  // The style draws a focus rectangle only after a focus change by Tab: the frame is ours.
  const bool focus = option.state & QStyle::State_HasFocus;
  // The flag has to be read into `focus` before this clears it; in the other order the frame would
  // never appear.
  option.state &= ~QStyle::State_HasFocus;
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);
  // Painted after the style's background, so a selection fill can't cover the frame. The missing
  // focus flag doesn't matter here: paintFocusFrame reads only the selected state, the rect and
  // the palette.
  if (focus) paintFocusFrame(painter, option);
}

void paintFocusFrame(QPainter* painter, const QStyleOptionViewItem& option) {
  // A selected row is filled with the highlight colour, in which a frame of the same colour would
  // be lost.
  const bool selected = option.state & QStyle::State_Selected;
  views::paintFocusFrame(
      painter, QRectF(option.rect),
      option.palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight));
}

QColor ink(const QStyleOptionViewItem& option, bool secondary) {
  if (option.state & QStyle::State_Selected) return option.palette.color(QPalette::HighlightedText);
  return secondary ? colors::secondary(option.palette) : option.palette.color(QPalette::Text);
}

void drawLine(QPainter* painter, const QRect& rect, const QFont& font, const QColor& color,
              const QString& text, Qt::Alignment horizontal) {
  // The painter keeps this font and pen after the call. The text is elided with the metrics of the
  // same font, so the width measured matches the width drawn.
  painter->setFont(font);
  painter->setPen(color);
  painter->drawText(rect, horizontal | Qt::AlignVCenter | Qt::TextSingleLine,
                    QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()));
}

}  // namespace varnel::app::views::rows

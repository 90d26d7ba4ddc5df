// Focus frames.
#include "views/common/focus_frame.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace varnel::app::views {
namespace {

constexpr qreal kFrameWidth = 2;

// Draws the button with `draw` as its style would, but for the style's focus look, then the
// frame: as styles do, once the keyboard moved the focus.
template <typename Draw>
void paintWithFocusFrame(QWidget* button, QStyleOption& option, Draw draw) {
  const bool focus =
      (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
  option.state &= ~QStyle::State_HasFocus;
  QStylePainter painter(button);
  draw(painter);
  if (focus) {
    paintFocusFrame(&painter, QRectF(button->rect()), button->palette().color(QPalette::Highlight));
  }
}

}  // namespace

void paintFocusFrame(QPainter* painter, const QRectF& rect, const QColor& color) {
  QPen pen(color);
  pen.setWidthF(kFrameWidth);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  const qreal inset = 1 + kFrameWidth / 2;
  painter->drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), 4, 4);
  painter->restore();
}

void FocusFrameToolButton::paintEvent(QPaintEvent*) {
  QStyleOptionToolButton option;
  initStyleOption(&option);
  paintWithFocusFrame(this, option, [&option](QStylePainter& painter) {
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
  });
}

void FocusFramePushButton::paintEvent(QPaintEvent*) {
  QStyleOptionButton option;
  initStyleOption(&option);
  paintWithFocusFrame(this, option, [&option](QStylePainter& painter) {
    painter.drawControl(QStyle::CE_PushButton, option);
  });
}

}  // namespace varnel::app::views

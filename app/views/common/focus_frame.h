// The keyboard focus drawn as a frame, for rows and buttons whose style would tint them instead.
#pragma once

#include <QColor>
#include <QPushButton>
#include <QRectF>
#include <QToolButton>

class QPainter;

namespace varnel::app::views {

// A rounded frame in `color` just inside `rect`, never a fill: what has the focus never looks
// chosen, checked or pressed. Main thread.
void paintFocusFrame(QPainter* painter, const QRectF& rect, const QColor& color);

// A tool button that shows its keyboard focus as that frame in the accent colour; the style's own
// focus look (Fusion tints the whole button) reads as switched on or pressed. Main thread.
class FocusFrameToolButton : public QToolButton {
  Q_OBJECT

 public:
  using QToolButton::QToolButton;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A push button that shows its keyboard focus as that frame; a flat one would show none at all,
// a style sheet's tints the whole button. Main thread.
class FocusFramePushButton : public QPushButton {
  Q_OBJECT

 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace varnel::app::views

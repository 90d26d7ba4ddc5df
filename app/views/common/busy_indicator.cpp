/*
 * Paints a ring of spokes whose brightest one moves on with each timer tick. Showing the widget
 * starts the timer and hiding it stops it. A tick advances step_ and asks for a repaint, and
 * paintEvent() derives each spoke's opacity from step_.
 */
#include "views/common/busy_indicator.h"

#include <QPainter>
#include <QTimerEvent>

namespace varnel::app::views {

namespace {
constexpr int kSpokes = 12;
// Twelve steps of 80 ms make one turn in 960 ms.
constexpr int kIntervalMs = 80;
}  // namespace

BusyIndicator::BusyIndicator(QWidget* parent, int diameter) : QWidget(parent), diameter_(diameter) {
  setAccessibleName(QStringLiteral("Wird geladen"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BusyIndicator::setColor(const QColor& color) {
  color_ = color;
  update();
}

QSize BusyIndicator::sizeHint() const {
  return {diameter_, diameter_};
}

void BusyIndicator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer_.start(kIntervalMs, this);
}

void BusyIndicator::hideEvent(QHideEvent* event) {
  timer_.stop();
  QWidget::hideEvent(event);
}

void BusyIndicator::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) return QWidget::timerEvent(event);
  step_ = (step_ + 1) % kSpokes;
  update();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal side = qMin(width(), height());
  painter.translate(width() / 2.0, height() / 2.0);
  const QColor base = color_.isValid() ? color_ : palette().color(QPalette::WindowText);
  QPen pen;
  pen.setWidthF(qMax(1.5, side / 10.0));
  pen.setCapStyle(Qt::RoundCap);
  for (int i = 0; i < kSpokes; ++i) {
    QColor color = base;
    // Steps since spoke i was the brightest; adding kSpokes keeps the remainder from going
    // negative. With step_ 2, spoke 2 has age 0 and alpha 1.0, spoke 3 has age 11 and alpha
    // 0.3125.
    const int age = (step_ - i + kSpokes) % kSpokes;
    color.setAlphaF(float(1.0 - 0.75 * age / double(kSpokes)));
    pen.setColor(color);
    painter.setPen(pen);
    // Saved per spoke so that the rotations do not add up.
    painter.save();
    painter.rotate(360.0 * i / kSpokes);
    painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.44));
    painter.restore();
  }
}

}  // namespace varnel::app::views

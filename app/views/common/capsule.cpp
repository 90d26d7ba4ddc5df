// Capsule labels.
#include "views/common/capsule.h"

#include <QFontMetrics>
#include <QPainter>

#include "views/common/text_styles.h"

namespace varnel::app::views {
namespace {

constexpr int kPadX = 6;
constexpr int kPadY = 2;

QFont capsuleFont() {
  QFont font = textFont(TextStyle::caption);
  font.setPointSizeF(font.pointSizeF() * 0.92);  // caption2
  font.setWeight(QFont::DemiBold);
  return font;
}

}  // namespace

// Measures with the font paintCapsule() draws with, so the label fits a rect of this size. Text 40
// wide and 12 high gives 52 by 16.
QSize capsuleSize(const QString& label) {
  const QFontMetrics metrics(capsuleFont());
  return {metrics.horizontalAdvance(label) + 2 * kPadX, metrics.height() + 2 * kPadY};
}

void paintCapsule(QPainter& painter, const QRectF& rect, const QString& label,
                  const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = color;
  // Scaled by the colour's own alpha, so a translucent label gets a fainter capsule: alpha 0.5
  // gives 0.09.
  fill.setAlphaF(0.18f * color.alphaF());
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  // Half the height as radius turns the short ends into semicircles, provided the rect is at least
  // as wide as high.
  const qreal radius = rect.height() / 2.0;
  painter.drawRoundedRect(rect, radius, radius);
  painter.setFont(capsuleFont());
  painter.setPen(color);
  painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, label);
  painter.restore();
}

}  // namespace varnel::app::views

// Status badge: its look, size and painting.
#include "views/common/status_badge.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "views/common/colors.h"
#include "views/common/text_styles.h"

namespace varnel::app::views {

namespace {

constexpr int kPadX = 6;
constexpr int kPadY = 2;

QFont badgeFont() {
  QFont font = textFont(TextStyle::caption);
  font.setPointSizeF(font.pointSizeF() * 0.92);  // caption2
  font.setWeight(QFont::DemiBold);
  return font;
}

}  // namespace

StatusBadgeLook statusBadgeLook(const QString& status, const QPalette& palette) {
  if (status == QLatin1String("bot")) return {QStringLiteral("Bot"), colors::gray()};
  if (status == QLatin1String("queue")) return {QStringLiteral("Wartet"), colors::orange()};
  if (status == QLatin1String("active")) return {QStringLiteral("Aktiv"), colors::green()};
  if (status == QLatin1String("closed")) return {QStringLiteral("Zu"), colors::secondary(palette)};
  return {status, colors::secondary(palette)};
}

QSize statusBadgeSize(const QString& status) {
  const QFontMetrics metrics(badgeFont());
  const QString label = statusBadgeLook(status, QPalette()).label;
  return {metrics.horizontalAdvance(label) + 2 * kPadX, metrics.height() + 2 * kPadY};
}

QRect paintStatusBadge(QPainter& painter, int rightEdge, int centerY, const QString& status,
                       const QPalette& palette) {
  const StatusBadgeLook look = statusBadgeLook(status, palette);
  const QSize size = statusBadgeSize(status);
  const QRect rect(rightEdge - size.width(), centerY - size.height() / 2, size.width(),
                   size.height());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = look.color;
  fill.setAlphaF(0.18f * look.color.alphaF());
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  const qreal radius = rect.height() / 2.0;
  painter.drawRoundedRect(QRectF(rect), radius, radius);
  painter.setFont(badgeFont());
  painter.setPen(look.color);
  // Drawn as plain text: server codes are never markup or mnemonics.
  painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, look.label);
  painter.restore();
  return rect;
}

StatusBadge::StatusBadge(const QString& status, QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setStatus(status);
}

void StatusBadge::setStatus(const QString& status) {
  status_ = status;
  setAccessibleName(label());
  updateGeometry();
  update();
}

QString StatusBadge::label() const {
  return statusBadgeLook(status_, palette()).label;
}

QSize StatusBadge::sizeHint() const {
  return statusBadgeSize(status_);
}

void StatusBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintStatusBadge(painter, width(), height() / 2, status_, palette());
}

}  // namespace varnel::app::views

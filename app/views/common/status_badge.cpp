// Status badge: its look, size and painting.
#include "views/common/status_badge.h"

#include <QPainter>

#include "views/common/capsule.h"
#include "views/common/colors.h"

namespace varnel::app::views {

// An unknown code such as "paused" becomes its own label, and an empty status gives an empty
// label. The palette matters only for the secondary colour; the other colours don't depend on it.
StatusBadgeLook statusBadgeLook(const QString& status, const QPalette& palette) {
  if (status == QLatin1String("bot")) return {QStringLiteral("Bot"), colors::gray()};
  if (status == QLatin1String("queue")) return {QStringLiteral("Wartet"), colors::orange()};
  if (status == QLatin1String("active")) return {QStringLiteral("Aktiv"), colors::green()};
  if (status == QLatin1String("closed")) return {QStringLiteral("Zu"), colors::secondary(palette)};
  return {status, colors::secondary(palette)};
}

QSize statusBadgeSize(const QString& status) {
  // The size follows from the label alone, so a default palette will do and the colour is ignored.
  return capsuleSize(statusBadgeLook(status, QPalette()).label);
}

QRect paintStatusBadge(QPainter& painter, int rightEdge, int centerY, const QString& status,
                       const QPalette& palette) {
  const StatusBadgeLook look = statusBadgeLook(status, palette);
  const QSize size = capsuleSize(look.label);
  // With a right edge of 200, a centre of 30 and a 40 by 18 capsule, the rect starts at x 160, y
  // 21 and its last pixel column is 199.
  const QRect rect(rightEdge - size.width(), centerY - size.height() / 2, size.width(),
                   size.height());
  paintCapsule(painter, rect, look.label, look.color);
  return rect;
}

StatusBadge::StatusBadge(const QString& status, QWidget* parent) : QWidget(parent) {
  // Fixed in both directions, so layouts keep the widget at its sizeHint.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setStatus(status);
}

void StatusBadge::setStatus(const QString& status) {
  // Stored first, because label() and sizeHint() read it. A new label can change the width, hence
  // updateGeometry(); update() repaints even when the size stays the same.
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
  // Should the widget be wider than its hint, the capsule sits at the right edge.
  paintStatusBadge(painter, width(), height() / 2, status_, palette());
}

}  // namespace varnel::app::views

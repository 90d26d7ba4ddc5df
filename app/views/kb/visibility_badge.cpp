// Visibility badge.
#include "views/kb/visibility_badge.h"

#include <QPainter>

#include "views/common/capsule.h"

namespace varnel::app::views {
QString visibilityLabel(const QString& visibility) {
  if (visibility == QLatin1String("public")) return QStringLiteral("Öffentlich");
  if (visibility == QLatin1String("internal")) return QStringLiteral("Intern");
  if (visibility == QLatin1String("agent_only")) return QStringLiteral("Nur Agenten");
  return visibility;
}

VisibilityBadge::VisibilityBadge(QWidget* parent) : QWidget(parent) {
  // Fixed in both directions: a layout keeps the badge at sizeHint(), which depends on the label.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VisibilityBadge::setVisibility(const QString& visibility) {
  const QString label = visibilityLabel(visibility);
  // Compares labels, not raw values, so a repeated value costs neither a new layout nor a repaint.
  if (label == label_) return;
  label_ = label;
  setAccessibleName(label_);
  // The new label may need another width; without this call the layout would keep using the old
  // size hint.
  updateGeometry();
  update();
}

QSize VisibilityBadge::sizeHint() const {
  return capsuleSize(label_);
}

void VisibilityBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QSize size = sizeHint();
  // Centres the capsule vertically: height 25 with a capsule of 20 starts at 2.5, and dividing by
  // 2.0 keeps that half.
  paintCapsule(painter, QRectF(0, (height() - size.height()) / 2.0, size.width(), size.height()),
               label_, palette().color(QPalette::Highlight));
}

}  // namespace varnel::app::views

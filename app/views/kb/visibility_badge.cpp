#include "views/kb/visibility_badge.h"

#include <QFontMetrics>
#include <QPainter>

#include "views/common/text_styles.h"

namespace varnel::app::views {
namespace {

constexpr int kPadX = 6;
constexpr int kPadY = 2;

QFont badgeFont() {
  QFont font = textFont(TextStyle::caption);
  font.setPointSizeF(font.pointSizeF() * 0.92);  // caption 2
  font.setWeight(QFont::DemiBold);
  return font;
}

}  // namespace

QString visibilityLabel(const QString& visibility) {
  if (visibility == QLatin1String("public")) return QStringLiteral("Öffentlich");
  if (visibility == QLatin1String("internal")) return QStringLiteral("Intern");
  if (visibility == QLatin1String("agent_only")) return QStringLiteral("Nur Agenten");
  return visibility;
}

VisibilityBadge::VisibilityBadge(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VisibilityBadge::setVisibility(const QString& visibility) {
  const QString label = visibilityLabel(visibility);
  if (label == label_) return;
  label_ = label;
  setAccessibleName(label_);
  updateGeometry();
  update();
}

QSize VisibilityBadge::sizeHint() const {
  const QFontMetrics metrics(badgeFont());
  return {metrics.horizontalAdvance(label_) + 2 * kPadX, metrics.height() + 2 * kPadY};
}

void VisibilityBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor tint = palette().color(QPalette::Highlight);
  QColor fill = tint;
  fill.setAlphaF(0.18f * tint.alphaF());
  const QSize size = sizeHint();
  const QRectF rect(0, (height() - size.height()) / 2.0, size.width(), size.height());
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
  painter.setFont(badgeFont());
  painter.setPen(tint);
  // Painted text: a server value is never markup.
  painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, label_);
}

}  // namespace varnel::app::views

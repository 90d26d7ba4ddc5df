#include "views/common/theme.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cmath>

namespace varnel::app::views {

namespace {
double linear(double channel) {
  return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
}  // namespace

QColor contrastingText(const QColor& background) {
  const QColor rgb = background.toRgb();
  const double luminance =
      0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
  // Contrast against white vs. against black; pick the larger.
  const double withWhite = 1.05 / (luminance + 0.05);
  const double withBlack = (luminance + 0.05) / 0.05;
  return withWhite >= withBlack ? QColor(Qt::white) : QColor(Qt::black);
}

QPalette tintedPalette(QPalette base, const QColor& tint) {
  const QColor text = contrastingText(tint);
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    base.setColor(group, QPalette::Highlight, tint);
    base.setColor(group, QPalette::Link, tint);
    base.setColor(group, QPalette::HighlightedText, text);
  }
  QColor dimmed = tint;
  dimmed.setAlphaF(0.5f);
  base.setColor(QPalette::Disabled, QPalette::Highlight, dimmed);
  base.setColor(QPalette::Disabled, QPalette::Link, dimmed);
  base.setColor(QPalette::Disabled, QPalette::HighlightedText, text);
  return base;
}

void applyTint(const QColor& tint) {
  QApplication::setPalette(tintedPalette(QApplication::palette(), tint));
  // Qt hands a new application palette to the widgets that exist only once its event loop runs:
  // windows made before that would keep the style's highlight. Each window passes it on to its
  // children, and every widget that draws in the tint redraws.
  QEvent change(QEvent::ApplicationPaletteChange);
  for (QWidget* window : QApplication::topLevelWidgets())
    QCoreApplication::sendEvent(window, &change);
}

}  // namespace varnel::app::views

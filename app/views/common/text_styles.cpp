/*
 * Derives each text style from the current application font by a size factor and a weight, and
 * sets the result on widgets; a later change of the application font needs the style applied
 * again.
 */
#include "views/common/text_styles.h"

#include <QApplication>
#include <QWidget>

namespace varnel::app::views {

QFont textFont(TextStyle style) {
  QFont font = QApplication::font();
  // A font sized in pixels reports a point size of -1, so 10 stands in; largeTitle then comes to
  // 20 points.
  const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
  auto sized = [&](qreal factor, QFont::Weight weight = QFont::Normal) {
    font.setPointSizeF(base * factor);
    font.setWeight(weight);
    return font;
  };
  switch (style) {
    case TextStyle::largeTitle:
      return sized(2.0, QFont::DemiBold);
    case TextStyle::title:
      return sized(1.4, QFont::DemiBold);
    case TextStyle::headline:
      return sized(1.0, QFont::DemiBold);
    case TextStyle::body:
      return sized(1.0);
    case TextStyle::callout:
      return sized(0.95);
    case TextStyle::subheadline:
      return sized(0.9);
    case TextStyle::footnote:
      return sized(0.85);
    case TextStyle::caption:
      return sized(0.8);
  }
  return font;
}

void applyTextStyle(QWidget* widget, TextStyle style) {
  widget->setFont(textFont(style));
}

}  // namespace varnel::app::views

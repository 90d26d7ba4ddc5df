// How a painted row of a list looks: filled in the accent colour as a chosen row is, or framed
// as the row with the keyboard focus.
#pragma once

#include <QAbstractItemView>
#include <QImage>
#include <cmath>

namespace varnel::testing {

// The share of the row's visible pixels painted in (or near) the list's accent colour.
inline double accentShare(QAbstractItemView* list, int row) {
  const QRect rect = list->visualRect(list->model()->index(row, 0)) & list->viewport()->rect();
  if (rect.isEmpty()) return 0;
  const QImage image = list->viewport()->grab(rect).toImage();
  const QColor accent = list->palette().color(QPalette::Active, QPalette::Highlight);
  qsizetype near = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const double r = c.red() - accent.red(), g = c.green() - accent.green(),
                   b = c.blue() - accent.blue();
      if (std::sqrt(r * r + g * g + b * b) < 60) ++near;
    }
  }
  return double(near) / double(qsizetype(image.width()) * image.height());
}

// Filled in the accent colour, as a chosen row is (a focus frame covers far less).
inline bool looksChosen(QAbstractItemView* list, int row) {
  return accentShare(list, row) > 0.3;
}

// Framed in the accent colour and not filled: the row with the keyboard focus.
inline bool showsFocusFrame(QAbstractItemView* list, int row) {
  const double share = accentShare(list, row);
  return share > 0.04 && share <= 0.3;
}

}  // namespace varnel::testing

// The small label on a capsule of its own colour that the status and visibility badges share.
#pragma once

#include <QColor>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace varnel::app::views {

// The capsule's size for `label` (small semibold caption text, padded). Main thread.
QSize capsuleSize(const QString& label);
// `label` in `color` on a capsule of `color` at 0.18 opacity filling `rect`. Painted as plain
// text: server values are never markup or mnemonics. Main thread.
void paintCapsule(QPainter& painter, const QRectF& rect, const QString& label, const QColor& color);

}  // namespace varnel::app::views

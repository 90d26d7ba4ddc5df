// The bundled symbol images (SVG in the program's resources), drawn in a chosen colour.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace varnel::app::views {

// Symbols are named as the views name them ("bubble.left.and.bubble.right", "checkmark", ...);
// see views/common/symbols/. An unknown name gives a null icon. Main thread.
bool hasSymbol(const QString& name);
// The symbol at `size` device-independent pixels, in `color` (the palette's text colour when
// invalid), for the device pixel ratio `dpr`.
QPixmap symbolPixmap(const QString& name, int size, const QColor& color = QColor(),
                     qreal dpr = 1.0);
// An icon that draws the symbol in `color` at any size (the palette's text colour when invalid;
// disabled states are greyed by the style).
QIcon symbolIcon(const QString& name, const QColor& color = QColor());
// The "checkmark.circle.fill" symbol in `fill` with its check drawn in `check` (a tinted symbol
// would fill the check with the circle's colour).
QPixmap checkedCircle(int size, const QColor& fill, const QColor& check, qreal dpr);
// The application icon (resource ":/app/de.varnel.support.svg").
QIcon appIcon();

}  // namespace varnel::app::views

// Named colours of the views, the brand colour and the server theme's colour text.
#pragma once

#include <QColor>
#include <QPalette>
#include <QStringView>
#include <optional>

class QWidget;

namespace varnel::app::views {

namespace colors {
QColor green();   // 34C759: online, active
QColor orange();  // FF9500: away, waiting, offline banner
QColor red();     // FF3B30: errors
QColor gray();    // 8E8E93: bot
// Secondary text: the palette's text colour at lower alpha.
QColor secondary(const QPalette& palette);
}  // namespace colors

// Draws `widget`'s text in the secondary colour whichever role it paints with: a label over a
// list paints with Text (its background is the list's Base), elsewhere with WindowText. Main
// thread.
void setSecondaryText(QWidget* widget);

// The built-in brand colour 6C5CE7, the tint when the server theme gives none.
QColor brandColor();

// A colour from a theme text: spaces and tabs trimmed at both ends (Unicode space separators,
// line breaks kept), every '#' removed, then exactly six characters of one hexadecimal number
// with an optional leading sign ('-' only for zero). Anything else gives none. Any thread.
std::optional<QColor> colorFromHex(QStringView text);

// The window tint: the theme colour when it parses, else the brand colour.
QColor tintFor(const std::optional<QString>& themeHex);

}  // namespace varnel::app::views

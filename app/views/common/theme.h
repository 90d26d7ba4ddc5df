// The window tint: the accent colour of every control, set on the application palette.
#pragma once

#include <QColor>
#include <QPalette>

namespace varnel::app::views {

// Black or white, whichever reads better on `background` (relative luminance).
QColor contrastingText(const QColor& background);
// `base` with Highlight and Link set to `tint` (all colour groups, the disabled group dimmed)
// and HighlightedText by contrast.
QPalette tintedPalette(QPalette base, const QColor& tint);
// Applies the tint to the application palette and to every widget that exists, also before the
// event loop runs. Main thread.
void applyTint(const QColor& tint);

}  // namespace varnel::app::views

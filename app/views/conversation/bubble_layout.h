// Text measuring for the bubbles: the attachment's two-line name and the bubbles' fonts.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace varnel::app::views::bubble {

// The name in at most two lines of `width`, wrapped anywhere, elided in the middle when longer.
QStringList nameLines(const QString& name, const QFont& font, int width);

// Fonts: the message text, the small lines (sender, time, size) and the attachment name.
QFont textFont();
QFont captionFont();
QFont nameFont();

}  // namespace varnel::app::views::bubble

// Text measuring for the bubbles: wrapped message text and the attachment's two-line name.
#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTextLayout>

namespace varnel::app::views::bubble {

// Message text with its line breaks as QTextLayout understands them.
QString layoutText(const QString& text);
// Wraps the layout (already given its text and font) at `width`, lines stacked from y = 0;
// yields the widest line's natural width and the total height. `direction`: the text's own
// (from its first strong character) when automatic; a part of a longer text takes the whole's.
QSizeF wrap(QTextLayout& layout, qreal width,
            Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);
// The name in at most two lines of `width`, wrapped anywhere, elided in the middle when longer.
QStringList nameLines(const QString& name, const QFont& font, int width);

// Fonts: the message text, the small lines (sender, time, size) and the attachment name.
QFont textFont();
QFont captionFont();
QFont nameFont();

}  // namespace varnel::app::views::bubble

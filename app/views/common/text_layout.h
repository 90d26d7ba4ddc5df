// Laying out painted text: line breaks as QTextLayout understands them, and wrapping to a width.
#pragma once

#include <QSizeF>
#include <QString>
#include <QTextLayout>

namespace varnel::app::views {

// The text with its line breaks (CR LF, CR, LF) as QTextLayout understands them. Pure.
QString layoutText(const QString& text);
// Wraps the layout (already given its text and font) at `width`, anywhere when a word is too
// long, lines stacked from y = 0; yields the widest line's natural width and the total height.
// `direction`: the text's own (from its first strong character) when automatic; a part of a
// longer text takes the whole's.
QSizeF wrapLayout(QTextLayout& layout, qreal width,
                  Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);

}  // namespace varnel::app::views

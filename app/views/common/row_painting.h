// Painting the rows of the lists: the style's row background, the text colours and one line of
// elided text, so every painted list looks and behaves alike.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStyleOptionViewItem>

class QFont;
class QPainter;

namespace varnel::app::views::rows {

// The row's background (selection, hover) as the style draws it, without the option's text,
// icon or check indicator: the delegate paints those itself; and the focus frame on the row that
// has the keyboard focus. `option` as the delegate's initStyleOption filled it, or as the view
// handed it over. Main thread.
void paintBackground(QPainter* painter, QStyleOptionViewItem option);
// The keyboard focus of a row: a rounded frame in the accent colour just inside its rect, never
// a fill, so the current row never looks chosen. Main thread.
void paintFocusFrame(QPainter* painter, const QStyleOptionViewItem& option);
// The colour of a row's text: the highlighted-text colour on a selected row, else the text
// colour, or the secondary colour for `secondary` text. Main thread.
QColor ink(const QStyleOptionViewItem& option, bool secondary = false);
// `text` on one line in `rect`, vertically centred, elided at the end when too wide. Drawn as
// plain text: server and customer texts are never markup or mnemonics. Main thread.
void drawLine(QPainter* painter, const QRect& rect, const QFont& font, const QColor& color,
              const QString& text, Qt::Alignment horizontal = Qt::AlignLeft);

}  // namespace varnel::app::views::rows

// The painted attachment entry: symbol or spinner, the name on up to two lines, the size.
#pragma once

#include <QColor>
#include <QRect>
#include <QSize>

#include "bindings/records.h"

class QPainter;

namespace varnel::app::views {

// The entry's size when at most `maxWidth` is available. Main thread (fonts).
QSize attachmentEntrySize(const bindings::FfiMessage& message, int maxWidth);
// Paints the entry into `rect` in `ink`; `busy` shows the spinner at `step` instead of the symbol.
void paintAttachmentEntry(QPainter* painter, const QRect& rect, const bindings::FfiMessage& message,
                          const QColor& ink, bool busy, int step);

}  // namespace varnel::app::views

// Text for a label of fixed width that wraps its words.
#pragma once

#include <QString>

class QLabel;

namespace varnel::app::views {

// Sets `text` and keeps the label at least as high as all its lines at its fixed width: a layout
// that aligns the label would otherwise give it the height of its size hint, cutting a text of
// several lines to one. Main thread.
void setWrappedText(QLabel* label, const QString& text);

}  // namespace varnel::app::views

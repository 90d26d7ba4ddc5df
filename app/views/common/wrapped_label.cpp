/*
 * Sets a label's text and derives its minimum height from the label's maximum width.
 */
#include "views/common/wrapped_label.h"

#include <QLabel>

namespace varnel::app::views {

void setWrappedText(QLabel* label, const QString& text) {
  label->setText(text);
  label->setMinimumHeight(text.isEmpty() ? 0 : label->heightForWidth(label->maximumWidth()));
}

}  // namespace varnel::app::views

// Text styles of the views: one font per role, derived from the application font.
#pragma once

#include <QFont>

class QWidget;

namespace varnel::app::views {

enum class TextStyle {
  largeTitle,  // splash title
  title,       // sheet titles
  headline,    // section headers, names (semibold)
  body,        // the application font
  callout,     // banner, toast, status lines
  subheadline,
  footnote,
  caption,  // second lines, times, counters
};

// Main thread (reads the application font).
QFont textFont(TextStyle style);
// Sets the widget's font to the style.
void applyTextStyle(QWidget* widget, TextStyle style);

}  // namespace varnel::app::views

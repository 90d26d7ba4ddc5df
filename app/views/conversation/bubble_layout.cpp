// Bubble text measuring.
#include "views/conversation/bubble_layout.h"

#include <QFontMetrics>
#include <QTextLine>

#include "views/common/text_layout.h"
#include "views/common/text_styles.h"

namespace varnel::app::views::bubble {

QStringList nameLines(const QString& name, const QFont& font, int width) {
  const QFontMetrics metrics(font);
  const auto linesOf = [&](const QString& text) {
    QTextLayout layout(text, font);
    wrapLayout(layout, width);
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine line = layout.lineAt(i);
      // Cut by the layout's own positions, so the lines joined together give the text back without
      // gaps.
      lines.append(text.mid(line.textStart(), line.textLength()));
    }
    return lines;
  };
  QStringList lines = linesOf(name);
  if (lines.size() <= 2) return lines;
  // Two lines' worth, cut in the middle; shrink until the wrap fits in two lines.
  for (int budget = 2 * width; budget > 0; budget -= std::max(1, width / 8)) {
    // Each try starts from the full name. At width 160 the budgets are 320, 300, 280 and so on;
    // the step of at least 1 keeps the loop moving for widths below 8.
    lines = linesOf(metrics.elidedText(name, Qt::ElideMiddle, budget));
    if (lines.size() <= 2) return lines;
  }
  // Reached when no budget fitted, and also for a width of 0 or less, where the loop never runs.
  return {metrics.elidedText(name, Qt::ElideMiddle, width)};
}

QFont textFont() {
  return views::textFont(TextStyle::body);
}

QFont captionFont() {
  return views::textFont(TextStyle::caption);
}

QFont nameFont() {
  QFont font = views::textFont(TextStyle::body);
  // Measuring and painting both take the font from here, so the underlined face is the one
  // measured.
  font.setUnderline(true);
  return font;
}

}  // namespace varnel::app::views::bubble

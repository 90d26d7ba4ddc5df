// Picker rows: stacked lines, wrapped and elided.
#include "views/common/picker_row_delegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTextLayout>

#include "views/common/row_painting.h"
#include "views/common/text_layout.h"

namespace varnel::app::views {
namespace {

constexpr int kPadX = 8;
constexpr int kPadY = 6;
constexpr int kLineGap = 2;

}  // namespace

PickerRowDelegate::PickerRowDelegate(std::vector<RowLine> lines, TextsOf textsOf, QObject* parent)
    : QStyledItemDelegate(parent), lines_(std::move(lines)), textsOf_(std::move(textsOf)) {}

int PickerRowDelegate::layOut(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index, int width) const {
  const auto texts = textsOf_(index);
  // Keeps a positive wrapping width in a very narrow list: a width of 30 would leave 14, so 20 is
  // used.
  const int textWidth = std::max(20, width - 2 * kPadX);
  int y = option.rect.top() + kPadY;
  bool first = true;
  for (size_t i = 0; i < lines_.size() && i < texts.size(); ++i) {
    // An absent text takes neither height nor gap, while an empty one keeps the height of one
    // line.
    if (!texts[i]) continue;
    if (!first) y += kLineGap;
    first = false;
    const RowLine& style = lines_[i];
    QFont font = textFont(style.style);
    font.setWeight(style.weight);
    const QFontMetrics metrics(font);
    QString text = layoutText(*texts[i]);
    QTextLayout layout(text, font);
    wrapLayout(layout, textWidth);
    const int shown = std::min(layout.lineCount(), style.maxLines);
    if (painter) {
      const QColor ink = rows::ink(option, style.secondary);
      for (int l = 0; l < shown; ++l) {
        const QTextLine line = layout.lineAt(l);
        QString piece = text.mid(line.textStart(), line.textLength());
        // When lines are cut off, the last one shown gets all the remaining text, not just its
        // wrapped share. With five wrapped lines and maxLines 2, the second is handed the text of
        // lines two to five.
        if (l == shown - 1 && layout.lineCount() > shown) piece = text.mid(line.textStart());
        // That remainder can span several lines, so its separators become blanks to draw it as
        // one.
        piece.replace(QChar::LineSeparator, u' ');
        rows::drawLine(painter,
                       QRect(option.rect.left() + kPadX, y + l * metrics.height(), textWidth,
                             metrics.height()),
                       font, ink, piece);
      }
    }
    y += std::max(1, shown) * metrics.height();
  }
  return y + kPadY - option.rect.top();
}

QSize PickerRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  // As high as the text wrapped to the list's width; no width of its own, so the row takes the
  // list's (a wider hint would bring a horizontal scrollbar once the vertical one shows).
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  // Without a view to ask, the option's width is used, but at least 300.
  const int width = view ? view->viewport()->width() : std::max(option.rect.width(), 300);
  QStyleOptionViewItem at = option;
  at.rect.moveTop(0);
  return {0, layOut(nullptr, at, index, width)};
}

void PickerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  // The copy is filled from the index for the background alone; layOut() gets the original option
  // and takes its texts from textsOf_.
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  rows::paintBackground(painter, background);
  painter->save();
  layOut(painter, option, index, option.rect.width());
  painter->restore();
}

}  // namespace varnel::app::views

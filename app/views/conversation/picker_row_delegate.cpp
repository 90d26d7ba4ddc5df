// Picker rows: stacked lines, wrapped and elided.
#include "views/conversation/picker_row_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QTextLayout>

#include "views/common/colors.h"
#include "views/conversation/bubble_layout.h"

namespace varnel::app::views {
namespace {

// Draws picker rows as a stack of text lines, each with its own style, weight and line limit. One
// routine, layOut(), both measures and paints, so heights and drawing follow the same steps. The
// style draws the row's background and selection first, and the texts go on top.
constexpr int kPadX = 8;
constexpr int kPadY = 6;
constexpr int kLineGap = 2;

}  // namespace

PickerRowDelegate::PickerRowDelegate(std::vector<RowLine> lines, TextsOf textsOf, QObject* parent)
    : QStyledItemDelegate(parent), lines_(std::move(lines)), textsOf_(std::move(textsOf)) {}

// Without a painter it only adds up the height; with one it draws on the way. Texts pair with
// styles by position, and surplus entries on either side are ignored.
int PickerRowDelegate::layOut(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index, int width) const {
  const auto texts = textsOf_(index);
  const int textWidth = std::max(20, width - 2 * kPadX);
  int y = option.rect.top() + kPadY;
  bool first = true;
  for (size_t i = 0; i < lines_.size() && i < texts.size(); ++i) {
    // An absent text takes neither a line nor a gap, so the row closes up around it.
    if (!texts[i]) continue;
    if (!first) y += kLineGap;
    first = false;
    const RowLine& style = lines_[i];
    QFont font = textFont(style.style);
    font.setWeight(style.weight);
    const QFontMetrics metrics(font);
    QString text = bubble::layoutText(*texts[i]);
    QTextLayout layout(text, font);
    bubble::wrap(layout, textWidth);
    // The wrap produces all lines; only the first maxLines of them count towards height and
    // drawing.
    const int shown = std::min(layout.lineCount(), style.maxLines);
    if (painter) {
      const bool selected = option.state & QStyle::State_Selected;
      QColor ink = selected ? option.palette.color(QPalette::HighlightedText)
                            : option.palette.color(QPalette::Text);
      if (style.secondary && !selected) ink = colors::secondary(option.palette);
      painter->setPen(ink);
      painter->setFont(font);
      for (int l = 0; l < shown; ++l) {
        const QTextLine line = layout.lineAt(l);
        QString piece = text.mid(line.textStart(), line.textLength());
        // The last visible line takes all the remaining text, so it overflows and gets its
        // ellipsis. With a limit of 2 and 5 wrapped lines, the second piece runs from line two to
        // the end.
        if (l == shown - 1 && layout.lineCount() > shown) piece = text.mid(line.textStart());
        // The remaining text can contain line separators, which have no place in a line drawn as
        // single-line text.
        piece.replace(QChar::LineSeparator, u' ');
        piece = metrics.elidedText(piece, Qt::ElideRight, textWidth);
        painter->drawText(QRect(option.rect.left() + kPadX, y + l * metrics.height(), textWidth,
                                metrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, piece);
      }
    }
    // An empty text that is present still takes one line.
    y += std::max(1, shown) * metrics.height();
  }
  return y + kPadY - option.rect.top();
}

QSize PickerRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  const int width = view ? view->viewport()->width() : std::max(option.rect.width(), 300);
  QStyleOptionViewItem at = option;
  // The height is returned relative to the top, so the unset position of a row being measured does
  // not matter.
  at.rect.moveTop(0);
  return {width, layOut(nullptr, at, index, width)};
}

void PickerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  // Text and icon are emptied so that the style draws only the background and selection; layOut()
  // draws the texts itself.
  background.text.clear();
  background.icon = QIcon();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
  painter->save();
  layOut(painter, option, index, option.rect.width());
  painter->restore();
}

}  // namespace varnel::app::views

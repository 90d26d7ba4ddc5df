// Bubble text in blocks of whole lines.
#include "views/conversation/bubble_text.h"

#include <QPainter>
#include <QTextLine>
#include <algorithm>

#include "views/common/text_layout.h"

namespace varnel::app::views {

BubbleText::BubbleText(QString text, const QFont& font, qreal width)
    : text_(std::move(text)),
      font_(font),
      width_(width),
      direction_(text_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight) {
  const int total = int(text_.size());
  qreal top = 0;
  qreal widest = 0;
  int pos = 0;
  do {
    // A piece of the text from a line start on; its last line may be cut by the piece's end and
    // is laid out again as the first line of the next piece, so every kept line is whole.
    for (int chunk = kBlockLength;; chunk *= 2) {
      const int end = int(std::min<qint64>(total, qint64(pos) + chunk));
      const bool last = end == total;
      QTextLayout layout(text_.mid(pos, end - pos), font_);
      layout.setCacheEnabled(false);
      wrapLayout(layout, width, direction_);
      const int count = layout.lineCount();
      const int keep = last ? count : count - 1;
      const int length = last ? end - pos : (keep > 0 ? layout.lineAt(keep).textStart() : 0);
      if (!last && (keep < 1 || length <= 0)) continue;  // one line longer than the piece
      Block block;
      block.start = pos;
      block.length = length;
      block.lines = keep;
      block.top = top;
      if (last) {
        const QTextLine final = layout.lineAt(count - 1);
        block.height = final.y() + final.height();
      } else {
        block.height = layout.lineAt(keep).y();
      }
      for (int i = 0; i < keep; ++i) widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
      blocks_.push_back(block);
      top += block.height;
      lines_ += keep;
      pos += length;
      break;
    }
  } while (pos < total);
  size_ = {widest, top};
}

const QTextLayout& BubbleText::shaped(int block) const {
  for (auto it = shaped_.begin(); it != shaped_.end(); ++it) {
    if (it->first != block) continue;
    shaped_.splice(shaped_.begin(), shaped_, it);
    return *shaped_.front().second;
  }
  const Block& b = blocks_.at(std::size_t(block));
  auto layout = std::make_unique<QTextLayout>(text_.mid(b.start, b.length), font_);
  layout->setCacheEnabled(true);
  wrapLayout(*layout, width_, direction_);
  shaped_.emplace_front(block, std::move(layout));
  if (shaped_.size() > std::size_t(kShapedBlocks)) shaped_.pop_back();
  return *shaped_.front().second;
}

void BubbleText::draw(QPainter* painter, const QPointF& origin, const QRectF& clip,
                      qreal boxWidth) const {
  // Lines are aligned within the wrapping width: right to left, that is past the box's edge.
  const qreal shift = direction_ == Qt::RightToLeft ? boxWidth - width_ : 0;
  const qreal from = clip.top() - origin.y();
  const qreal to = clip.bottom() - origin.y();
  // The first block that ends below the clip's top.
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), from,
                             [](qreal y, const Block& b) { return y < b.top + b.height; });
  for (; it != blocks_.end() && it->top <= to; ++it) {
    const QTextLayout& layout = shaped(int(it - blocks_.begin()));
    const int lines = std::min(it->lines, layout.lineCount());
    const QPointF at = origin + QPointF(shift, it->top);
    for (int i = 0; i < lines; ++i) {
      const QTextLine line = layout.lineAt(i);
      const qreal y = it->top + line.y();
      if (y + line.height() < from || y > to) continue;
      line.draw(painter, at);
    }
  }
}

}  // namespace varnel::app::views

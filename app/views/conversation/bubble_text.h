// A bubble's text broken into lines once, in blocks, so that painting shapes only what it shows.
#pragma once

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <list>
#include <memory>
#include <utility>
#include <vector>

class QPainter;

namespace varnel::app::views {

// The text of one message laid out at one width. The lines are found once, block by block (a
// block is a run of whole lines of at most about kBlockLength characters), and only their
// positions are kept; a paint lays out again just the blocks it draws and keeps the last few
// of them shaped. So a message of megabytes costs one pass when it is first measured and then,
// per paint, no more than a short one. The lines are the ones one QTextLayout of the whole text
// would make (WrapAtWordBoundaryOrAnywhere). Main thread.
class BubbleText {
 public:
  static constexpr int kBlockLength = 4096;
  static constexpr int kShapedBlocks = 8;

  // `text` as layoutText gives it.
  BubbleText(QString text, const QFont& font, qreal width);
  BubbleText(const BubbleText&) = delete;
  BubbleText& operator=(const BubbleText&) = delete;

  // The widest line's natural width and the height of all lines.
  QSizeF size() const { return size_; }
  int lineCount() const { return lines_; }
  int blockCount() const { return int(blocks_.size()); }
  // Draws the lines that meet `clip` (in the painter's coordinates) into the box of `boxWidth`
  // (at least the widest line) whose top left corner is `origin`: the same lines as measured,
  // a right-to-left text aligned to the box's right edge.
  void draw(QPainter* painter, const QPointF& origin, const QRectF& clip, qreal boxWidth) const;

 private:
  struct Block {
    int start = 0;
    int length = 0;
    int lines = 0;
    qreal top = 0;
    qreal height = 0;
  };
  // The block laid out for drawing (kept for the last few drawn).
  const QTextLayout& shaped(int block) const;

  QString text_;
  QFont font_;
  // The wrapping width. Drawing wraps there too: a narrower width may break a line whose
  // glyphs overhang its natural width.
  qreal width_;
  // The whole text's direction, which every block takes (one bidi paragraph).
  Qt::LayoutDirection direction_;
  QSizeF size_;
  int lines_ = 0;
  std::vector<Block> blocks_;
  // Most recently drawn first: (block index, its layout).
  mutable std::list<std::pair<int, std::unique_ptr<QTextLayout>>> shaped_;
};

}  // namespace varnel::app::views

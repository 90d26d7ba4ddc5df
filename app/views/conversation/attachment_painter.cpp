// Attachment entry painting.
#include "views/conversation/attachment_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "views/common/symbols.h"
#include "views/conversation/attachment_support.h"
#include "views/conversation/bubble_layout.h"

namespace varnel::app::views {
namespace {

constexpr int kBox = 24;
constexpr int kGap = 8;

// Result of measuring one entry, built afresh by both the size pass and the paint pass so that
// they break the name by the same rules. `size` stays empty when the message has no size text.
struct EntryText {
  QStringList name;
  QString size;
  int width = 0;
  int height = 0;
};

EntryText entryText(const bindings::FfiMessage& message, int maxWidth) {
  EntryText t;
  // With `maxWidth` 200 the text gets 200 - 24 - 8 = 168 pixels. The floor of 16 keeps the wrap
  // width positive in a very narrow space, where the entry can then come out wider than
  // `maxWidth`.
  const int textWidth = std::max(16, maxWidth - kBox - kGap);
  const QFontMetrics nameMetrics(bubble::nameFont());
  const QFontMetrics captionMetrics(bubble::captionFont());
  t.name = bubble::nameLines(attachment::displayName(message), bubble::nameFont(), textWidth);
  for (const QString& line : t.name)
    t.width = std::max(t.width, nameMetrics.horizontalAdvance(line));
  t.height = int(t.name.size()) * nameMetrics.height();
  if (const auto size = attachment::sizeText(message)) {
    t.size = *size;
    t.width = std::max(t.width, captionMetrics.horizontalAdvance(t.size));
    // The extra pixel is the gap between name and size; painting must advance by the same amount.
    t.height += 1 + captionMetrics.height();
  }
  // One pixel more than the widest line: the wrap measures in fractions, the box in pixels.
  t.width = std::min(t.width + 1, textWidth);
  return t;
}

void paintSpinner(QPainter* painter, const QRect& box, const QColor& ink, int step) {
  // The inset turns the 24 pixel box into a 14 pixel ring, which leaves room for the pen's width.
  const QRectF ring = QRectF(box).adjusted(5, 5, -5, -5);
  QPen pen(ink, 2, Qt::SolidLine, Qt::RoundCap);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  // Angles are in sixteenths of a degree and negative ones run clockwise. Step 3 starts the 270
  // degree arc at -90 degrees; after 12 steps of 30 degrees the ring is back at its start.
  painter->drawArc(ring, -(step % 12) * 30 * 16, 270 * 16);
}

void paintSymbol(QPainter* painter, const QRect& box, const QString& name, const QColor& ink) {
  const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  painter->drawPixmap(box, symbolPixmap(name, kBox, ink, dpr));
}

}  // namespace

QSize attachmentEntrySize(const bindings::FfiMessage& message, int maxWidth) {
  const EntryText t = entryText(message, maxWidth);
  return {kBox + kGap + t.width, std::max(kBox, t.height)};
}

void paintAttachmentEntry(QPainter* painter, const QRect& rect, const bindings::FfiMessage& message,
                          const QColor& ink, bool busy, int step) {
  // Measured again at the width of `rect`. A widest line of 100 pixels gave a text width of 101
  // and an entry of 133, from which the same 101 results here, so the lines break as they were
  // measured.
  const EntryText t = entryText(message, rect.width());
  painter->save();
  const QRect box(rect.left(), rect.top() + (rect.height() - kBox) / 2, kBox, kBox);
  if (busy)
    paintSpinner(painter, box, ink, step);
  else
    paintSymbol(painter, box, attachment::symbol(message), ink);

  // QRect::right() is the last pixel inside, hence the + 1: for a rect starting at 0 the box ends
  // at 23 and the text starts at 32.
  const int left = box.right() + 1 + kGap;
  const int width = rect.right() + 1 - left;
  int y = rect.top() + (rect.height() - t.height) / 2;
  painter->setPen(ink);
  painter->setFont(bubble::nameFont());
  const int nameHeight = QFontMetrics(bubble::nameFont()).height();
  for (const QString& line : t.name) {
    painter->drawText(QRect(left, y, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += nameHeight;
  }
  if (!t.size.isEmpty()) {
    // The size line uses the same ink at 80 % opacity, so it suits whichever ink the caller
    // passes.
    QColor faint = ink;
    faint.setAlphaF(0.8f);
    painter->setPen(faint);
    painter->setFont(bubble::captionFont());
    y += 1;
    painter->drawText(QRect(left, y, width, QFontMetrics(bubble::captionFont()).height()),
                      Qt::AlignLeft | Qt::AlignVCenter, t.size);
  }
  painter->restore();
}

}  // namespace varnel::app::views

// Message bubble painting and measuring.
#include "views/conversation/message_bubble_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "model/list_model.h"
#include "views/common/colors.h"
#include "views/common/text_layout.h"
#include "views/conversation/attachment_painter.h"
#include "views/conversation/attachment_support.h"
#include "views/conversation/bubble_layout.h"
#include "views/conversation/bubble_rules.h"
#include "views/conversation/short_time.h"

namespace varnel::app::views {
namespace {

// Turns a message record into a bubble row: its size, its painting, and its clicks and tooltips.
// Each of these takes the row's measurements from geometry() and places the bubble with
// bubbleIn(), so the painted entry and its clickable area coincide. Measured rows and text layouts
// sit in two caches keyed by message id alone. A new row width therefore empties both, and a
// message whose content changed has to be passed to forget() before its new size can show.
constexpr int kRecordRole = model::RecordListModel<bindings::FfiMessage>::RecordRole;
constexpr int kLineGap = 2;
constexpr qreal kRadius = 10;

// An index without a record yields a default-constructed message, not an error.
bindings::FfiMessage messageAt(const QModelIndex& index) {
  return index.data(kRecordRole).value<bindings::FfiMessage>();
}

// Rows span the viewport; the option's own rectangle is not set while the list measures.
QRect rowRect(const QStyleOptionViewItem& option) {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  const int width = view ? view->viewport()->width() : option.rect.width();
  // A width of zero or less would leave no room for wrapping, so 400 takes its place.
  return {option.rect.left(), option.rect.top(), width > 0 ? width : 400, option.rect.height()};
}

int captionHeight() {
  return QFontMetrics(bubble::captionFont()).height();
}

// The part of the row the list shows: a row taller than the viewport is drawn only there.
QRect visibleRect(const QStyleOptionViewItem& option, const QRect& row) {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  return view ? row.intersected(view->viewport()->rect()) : row;
}

}  // namespace

MessageBubbleDelegate::MessageBubbleDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// The test is asked again at each attachment paint and click and its answer is not cached, so a
// changed loading state needs only a repaint. Without a test, nothing counts as loading.
void MessageBubbleDelegate::setLoadingTest(std::function<bool(int64_t)> loading) {
  loading_ = std::move(loading);
}

int MessageBubbleDelegate::maxBubbleWidth(int rowWidth) const {
  // A row 400 wide allows 400 - 24 - 40 = 336. In a very narrow row the floor of 24 still leaves 8
  // pixels inside the padding, so the text width cannot reach zero or go negative.
  return std::max(2 * kBubblePadding + 8, rowWidth - 2 * kSidePadding - kFarGap);
}

// Computes the row from its content outwards: content size, padded bubble, then caption lines. For
// a text message this also fills the layout cache through text(), so the first paint usually finds
// the layout ready.
MessageBubbleDelegate::Geometry MessageBubbleDelegate::measure(const bindings::FfiMessage& message,
                                                               int width) const {
  Geometry g;
  g.trailing = isAgentMessage(message);
  g.hasSender = senderLine(message).has_value();
  // A missing or unreadable time stamp becomes an empty string, which drops the time line from
  // both height and painting.
  g.time = shortTime(message.createdAt).value_or(QString());
  const int maxBubble = maxBubbleWidth(width);
  const int inner = maxBubble - 2 * kBubblePadding;
  QSize content;
  if (hasAttachment(message)) {
    content = attachmentEntrySize(message, inner);
  } else {
    const QSizeF size = text(message, width).size();
    // Rounded up, since cutting the fraction would make the bubble slightly smaller than its text.
    content = QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
  }
  // Short content shrinks the bubble; long content stops at the maximum width.
  g.bubbleWidth = std::min(maxBubble, content.width() + 2 * kBubblePadding);
  g.bubbleHeight = content.height() + 2 * kBubblePadding;
  const int caption = captionHeight();
  // With content 30 high, a caption height of 14, a sender and a time, this gives 8 + 46 + 16 + 16
  // = 86. bubbleIn() and paint() use the same gaps, so a change here must be made there too.
  g.height = 2 * kRowGap + g.bubbleHeight + (g.hasSender ? caption + kLineGap : 0) +
             (g.time.isEmpty() ? 0 : caption + kLineGap);
  return g;
}

// Has to run before each cache lookup, because the keys carry no width and an old entry would
// otherwise be taken for a current one. Asking for two widths in turn would empty the caches every
// time.
void MessageBubbleDelegate::useWidth(int width) const {
  if (width == cachedWidth_) return;
  // A new width: the old rows and layouts are of no further use.
  rows_.clear();
  // This deletes the layouts, so a reference obtained from text() does not survive a change of
  // width.
  texts_.clear();
  cachedWidth_ = width;
}

MessageBubbleDelegate::Geometry MessageBubbleDelegate::geometry(const bindings::FfiMessage& message,
                                                                int width) const {
  useWidth(width);
  auto found = rows_.constFind(message.id);
  if (found != rows_.constEnd()) return *found;
  // measure() may call text() with the same width, so useWidth() does nothing there and the caches
  // stay intact.
  const Geometry g = measure(message, width);
  rows_.insert(message.id, g);
  return g;
}

// The cache owns the layout. Use the returned reference at once: a later insertion, a forget() or
// a new width can delete it.
const BubbleText& MessageBubbleDelegate::text(const bindings::FfiMessage& message,
                                              int width) const {
  useWidth(width);
  if (const BubbleText* cached = texts_.object(message.id)) return *cached;
  // Wrapped at the widest inner width, not at the final bubble's, because the bubble's width is
  // derived from this layout.
  auto* laidOut = new BubbleText(layoutText(bubbleText(message)), bubble::textFont(),
                                 maxBubbleWidth(width) - 2 * kBubblePadding);
  // Each entry costs 1 against a limit of 256, so the insertion may evict older layouts but not
  // the one returned below.
  texts_.insert(message.id, laidOut);
  return *laidOut;
}

// Both entries go together because the row's height was computed from the layout. The view is not
// told to measure again.
void MessageBubbleDelegate::forget(int64_t messageId) {
  rows_.remove(messageId);
  texts_.remove(messageId);
}

void MessageBubbleDelegate::forgetAll() {
  rows_.clear();
  texts_.clear();
}

QSize MessageBubbleDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  const int width = rowRect(option).width();
  return {width, geometry(messageAt(index), width).height};
}

QRect MessageBubbleDelegate::bubbleIn(const QRect& row, const Geometry& g) const {
  const int top = row.top() + kRowGap + (g.hasSender ? captionHeight() + kLineGap : 0);
  // QRect::right() is the last pixel inside, hence the + 1. A trailing bubble 100 wide in a row
  // from 0 to 399 starts at 400 - 12 - 100 = 288 and ends at 387, leaving 12 pixels free.
  const int left =
      g.trailing ? row.right() + 1 - kSidePadding - g.bubbleWidth : row.left() + kSidePadding;
  return {left, top, g.bubbleWidth, g.bubbleHeight};
}

QRect MessageBubbleDelegate::bubbleRect(const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  const QRect row = rowRect(option);
  return bubbleIn(row, geometry(messageAt(index), row.width()));
}

QRect MessageBubbleDelegate::attachmentRect(const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
  const bindings::FfiMessage message = messageAt(index);
  // The empty rectangle contains no point, so callers can hit-test text messages without asking
  // first whether there is an attachment.
  if (!hasAttachment(message)) return {};
  const QRect row = rowRect(option);
  return bubbleIn(row, geometry(message, row.width()))
      .adjusted(kBubblePadding, kBubblePadding, -kBubblePadding, -kBubblePadding);
}

void MessageBubbleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  const bindings::FfiMessage message = messageAt(index);
  const QRect row = rowRect(option);
  const Geometry g = geometry(message, row.width());
  const QPalette& palette = option.palette;
  const QRect bubble = bubbleIn(row, g);
  const QColor secondary = colors::secondary(palette);

  // The view paints its rows with one painter, so font, pen and render hint must be restored
  // before the next row.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const int caption = captionHeight();
  painter->setFont(bubble::captionFont());
  painter->setPen(secondary);
  const int textLeft = row.left() + kSidePadding;
  // Captions may use the whole row between the side paddings, so a long sender name is not cut to
  // the width of a short bubble.
  const int textWidth = row.width() - 2 * kSidePadding;
  if (g.hasSender) {
    const QString name = senderLine(message).value_or(QString());
    const QRect line(textLeft, row.top() + kRowGap, textWidth, caption);
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(painter->font()).elidedText(name, Qt::ElideRight, textWidth));
  }
  if (!g.time.isEmpty()) {
    const QRect line(textLeft, bubble.bottom() + 1 + kLineGap, textWidth, caption);
    painter->drawText(line, (g.trailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                      g.time);
  }

  const BubbleKind kind = bubbleKind(message);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(bubble), kRadius, kRadius);
  painter->fillPath(shape, bubbleColor(kind, palette));
  if (option.state & QStyle::State_HasFocus) {
    QPen focus(palette.color(QPalette::Active, QPalette::Highlight), 2);
    if (kind == BubbleKind::agentReply)
      focus.setColor(palette.color(QPalette::Active, QPalette::Text));
    painter->setPen(focus);
    // The 2 pixel pen is centred on the outline and reaches one pixel beyond the bubble, which
    // fits within the row gap.
    painter->drawPath(shape);
  }
  if (hasAttachment(message))
    paintAttachment(painter, bubble, message, palette);
  else
    paintText(painter, bubble, visibleRect(option, row), message, row.width(), palette);
  painter->restore();
}

void MessageBubbleDelegate::paintText(QPainter* painter, const QRect& bubble, const QRect& visible,
                                      const bindings::FfiMessage& message, int rowWidth,
                                      const QPalette& palette) const {
  painter->setPen(bubbleTextColor(bubbleKind(message), palette));
  // The layout may be wider than the bubble, so the bubble's real inner width is passed along with
  // it.
  text(message, rowWidth)
      .draw(painter, QPointF(bubble.left() + kBubblePadding, bubble.top() + kBubblePadding),
            QRectF(visible), bubble.width() - 2 * kBubblePadding);
}

void MessageBubbleDelegate::paintAttachment(QPainter* painter, const QRect& bubble,
                                            const bindings::FfiMessage& message,
                                            const QPalette& palette) const {
  const QRect entry =
      bubble.adjusted(kBubblePadding, kBubblePadding, -kBubblePadding, -kBubblePadding);
  const QColor ink = attachmentOnAccent(message) ? QColor(Qt::white)
                                                 : palette.color(QPalette::Active, QPalette::Text);
  // Calling an empty std::function throws, so it is checked first.
  const bool busy = loading_ && loading_(message.id);
  paintAttachmentEntry(painter, entry, message, ink, busy, spinnerStep_);
}

bool MessageBubbleDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                        const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton &&
        attachmentRect(option, index).contains(mouse->position().toPoint())) {
      // A click on a loading entry emits nothing but is still consumed, so the base class does not
      // act on it.
      if (!(loading_ && loading_(messageAt(index).id))) Q_EMIT attachmentClicked(index);
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool MessageBubbleDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                      const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip)
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  if (attachmentRect(option, index).contains(event->pos())) {
    QToolTip::showText(event->globalPos(), QStringLiteral("Öffnen"), view);
  } else {
    // Hides a tip left over from an entry once the pointer rests elsewhere in the row.
    QToolTip::hideText();
  }
  return true;
}

}  // namespace varnel::app::views

// Paints the conversation's messages as bubbles; measured rows and laid-out texts cached per id
// and width.
#pragma once

#include <QCache>
#include <QHash>
#include <QStyledItemDelegate>
#include <cstdint>
#include <functional>
#include <optional>

#include "bindings/records.h"
#include "views/conversation/bubble_text.h"

namespace varnel::app::views {

// Rows carry the FfiMessage in the list model's record role. Main thread.
class MessageBubbleDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // Row geometry: the list's side padding, the gap kept to the far edge, the bubble padding.
  static constexpr int kSidePadding = 12;
  static constexpr int kRowGap = 4;  // above and below each row: 8 between bubbles
  static constexpr int kFarGap = 40;
  static constexpr int kBubblePadding = 8;
  // Laid-out texts kept (the rows painted last); measured rows are kept for every message.
  static constexpr int kCachedTexts = 256;

  explicit MessageBubbleDelegate(QObject* parent = nullptr);

  // Whether a message's attachment is being fetched (spinner, entry inert).
  void setLoadingTest(std::function<bool(int64_t messageId)> loading);
  // The spinner's animation step, advanced by the view while something loads.
  void setSpinnerStep(int step) { spinnerStep_ = step; }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // The attachment entry's rectangle in a row at `option.rect`; empty for a text message.
  QRect attachmentRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
  // The bubble's rectangle in a row at `option.rect`.
  QRect bubbleRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

  // Rows are measured once per id and width, and texts laid out once while painted, for the
  // current width only (a resize drops the rest); a paint parses no time stamp and lays out no
  // text. Forget one message that changed, or everything (fonts, a reset, rows removed).
  void forget(int64_t messageId);
  void forgetAll();
  int cachedHeights() const { return int(rows_.size()); }
  int cachedTexts() const { return int(texts_.size()); }

 Q_SIGNALS:
  // A left click released on an attachment entry that is not loading.
  void attachmentClicked(const QModelIndex& index);

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  // The measured row: everything paint needs besides the text layout itself.
  struct Geometry {
    int height = 0;
    int bubbleWidth = 0;
    int bubbleHeight = 0;
    bool trailing = false;
    bool hasSender = false;
    QString time;  // the time line's text; empty: no time line
  };
  // The row at `width`, from the cache or measured into it.
  Geometry geometry(const bindings::FfiMessage& message, int width) const;
  Geometry measure(const bindings::FfiMessage& message, int width) const;
  // The message's text laid out for a row of `width`, from the cache or laid out into it.
  const BubbleText& text(const bindings::FfiMessage& message, int width) const;
  // Both caches hold rows of `width` only.
  void useWidth(int width) const;
  QRect bubbleIn(const QRect& row, const Geometry& g) const;
  void paintText(QPainter* painter, const QRect& bubble, const QRect& visible,
                 const bindings::FfiMessage& message, int rowWidth, const QPalette& palette) const;
  void paintAttachment(QPainter* painter, const QRect& bubble, const bindings::FfiMessage& message,
                       const QPalette& palette) const;
  int maxBubbleWidth(int rowWidth) const;

  std::function<bool(int64_t)> loading_;
  int spinnerStep_ = 0;
  // Measured rows and laid-out texts by message id, all at `cachedWidth_`.
  mutable QHash<int64_t, Geometry> rows_;
  mutable QCache<int64_t, BubbleText> texts_{kCachedTexts};
  mutable int cachedWidth_ = -1;
};

}  // namespace varnel::app::views

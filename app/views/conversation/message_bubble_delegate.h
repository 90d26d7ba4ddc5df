// Paints the conversation's messages as bubbles with QTextLayout; heights cached per id and width.
#pragma once

#include <QHash>
#include <QStyledItemDelegate>
#include <cstdint>
#include <functional>
#include <optional>

#include "bindings/records.h"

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

  // Heights are cached per id and width, for the current width only (a resize drops the rest).
  // Forget one message that changed, or everything (fonts, a reset, rows removed).
  void forget(int64_t messageId);
  void forgetAll();
  int cachedHeights() const { return int(heights_.size()); }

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
    bool hasTime = false;
  };
  // The row's height, from the cache or measured into it.
  int height(const bindings::FfiMessage& message, int width) const;
  Geometry measure(const bindings::FfiMessage& message, int width) const;
  QRect bubbleIn(const QRect& row, const Geometry& g) const;
  // The time line's text ("" when there is none).
  QString timeText(const bindings::FfiMessage& message) const;
  void paintText(QPainter* painter, const QRect& bubble, const bindings::FfiMessage& message,
                 const QPalette& palette) const;
  void paintAttachment(QPainter* painter, const QRect& bubble, const bindings::FfiMessage& message,
                       const QPalette& palette) const;
  int maxBubbleWidth(int rowWidth) const;

  std::function<bool(int64_t)> loading_;
  int spinnerStep_ = 0;
  // Row heights by message id, all at `cachedWidth_`.
  mutable QHash<int64_t, int> heights_;
  mutable int cachedWidth_ = -1;
};

}  // namespace varnel::app::views

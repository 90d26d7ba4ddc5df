// The painted session row: avatar, name with unread dot, status badge, last message.
#pragma once

#include <QStyledItemDelegate>

#include "model/session_merge.h"

namespace varnel::app::views {

// Rows carry model::SessionRow under the list model's record role. `isOpen` tells whether a row
// is the open conversation (account and id). Main thread.
class SessionRowDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using IsOpen = std::function<bool(const model::SessionRow&)>;
  explicit SessionRowDelegate(IsOpen isOpen, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Every row has this height.
  static int rowHeight();

 private:
  IsOpen isOpen_;
};

// The second line: the beginning of the last message on one line (previewPrefix), "—" when
// absent. Pure.
QString secondLine(const std::optional<QString>& lastMessage);

}  // namespace varnel::app::views

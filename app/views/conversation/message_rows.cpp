// Accessible and copy texts of the message rows.
#include "views/conversation/message_rows.h"

#include "bindings/records.h"
#include "model/list_model.h"
#include "views/conversation/attachment_support.h"
#include "views/conversation/bubble_rules.h"
#include "views/conversation/short_time.h"

namespace varnel::app::views {

// Answers the display and accessible text roles from the message record, which it reads through
// the base class, and passes all other roles to the source model unchanged; the view's copy action
// relies on the display text.
QVariant MessageRows::data(const QModelIndex& index, int role) const {
  if (role != Qt::AccessibleTextRole && role != Qt::DisplayRole)
    return QIdentityProxyModel::data(index, role);
  constexpr int kRecord = model::RecordListModel<bindings::FfiMessage>::RecordRole;
  const auto message = QIdentityProxyModel::data(index, kRecord).value<bindings::FfiMessage>();
  if (role == Qt::DisplayRole)
    return hasAttachment(message) ? attachment::displayName(message) : bubbleText(message);
  if (hasAttachment(message)) return attachment::accessibleLabel(message);
  // An empty sender or an unreadable time is left out, so the joined text has no stray commas:
  // text and time alone give "text, time".
  QStringList parts;
  if (const auto sender = senderLine(message); sender && !sender->isEmpty()) parts << *sender;
  parts << bubbleText(message);
  if (const auto time = shortTime(message.createdAt); time && !time->isEmpty()) parts << *time;
  return parts.join(QStringLiteral(", "));
}

}  // namespace varnel::app::views

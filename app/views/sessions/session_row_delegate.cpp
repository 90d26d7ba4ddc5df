/*
 * Paints one session row by hand: tinted background for the open session, focus frame, avatar,
 * name with unread dot, status badge and last message. The view asks sizeHint for the row's size
 * and then paint for its content; both take their text heights from the same two font helpers, so
 * a font change has to go through those helpers to keep height and drawing in step. paint reads
 * the whole record from the index and works from the outside in: avatar and badge are placed
 * first, and the texts get the width left between them.
 */
#include "views/sessions/session_row_delegate.h"

#include <QApplication>
#include <QPainter>

#include "model/list_model.h"
#include "views/common/colors.h"
#include "views/common/row_painting.h"
#include "views/common/status_badge.h"
#include "views/common/text_rules.h"
#include "views/common/text_styles.h"

namespace varnel::app::views {

namespace {

constexpr int kAvatar = 34;
constexpr int kSpacing = 10;
constexpr int kPadY = 4;
constexpr int kPadX = 8;
constexpr int kDot = 7;

QFont nameFont() {
  QFont font = textFont(TextStyle::body);
  font.setWeight(QFont::Medium);
  return font;
}

QFont messageFont() {
  return textFont(TextStyle::callout);
}

}  // namespace

QString secondLine(const std::optional<QString>& lastMessage) {
  // The prefix is cut before the line is flattened, so a very long message isn't processed in full
  // on each paint.
  return lastMessage ? oneLine(previewPrefix(*lastMessage)) : QStringLiteral("\u2014");
}

SessionRowDelegate::SessionRowDelegate(IsOpen isOpen, QObject* parent)
    : QStyledItemDelegate(parent), isOpen_(std::move(isOpen)) {}

// The taller of avatar and the two text lines decides, plus 8 for padding and 4 extra. With font
// heights 15 and 13 the text needs 30, so the avatar's 34 wins and the row is 46 high; with 20 and
// 17 it is 39 + 12 = 51.
int SessionRowDelegate::rowHeight() {
  const int text = QFontMetrics(nameFont()).height() + 2 + QFontMetrics(messageFont()).height();
  return std::max(kAvatar, text) + 2 * kPadY + 4;
}

QSize SessionRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return {200, rowHeight()};
}

void SessionRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const QVariant data = index.data(model::RecordListModel<model::SessionRow>::RecordRole);
  // An index without a session record paints nothing and leaves the painter untouched.
  if (!data.canConvert<model::SessionRow>()) return;
  const model::SessionRow row = data.value<model::SessionRow>();
  const model::ListedSession& session = row.session;
  const QPalette& palette = option.palette;
  const QColor tint = palette.color(QPalette::Highlight);

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect rect = option.rect;
  // isOpen_ may be an empty function, and calling that would throw; without one no row is tinted.
  if (isOpen_ && isOpen_(row)) {
    QColor accent = tint;
    accent.setAlphaF(0.15f);
    painter->fillRect(rect, accent);
  }
  // Only the open session is tinted; the keyboard's current row is framed.
  if (option.state & QStyle::State_HasFocus) rows::paintFocusFrame(painter, option);

  // Avatar.
  const QRect avatar(rect.left() + kPadX, rect.center().y() - kAvatar / 2 + 1, kAvatar, kAvatar);
  QColor circle = tint;
  circle.setAlphaF(0.2f);
  painter->setPen(Qt::NoPen);
  painter->setBrush(circle);
  painter->drawEllipse(avatar);
  painter->setPen(tint);
  painter->setFont(textFont(TextStyle::headline));
  painter->drawText(avatar, Qt::AlignCenter | Qt::TextSingleLine,
                    avatarInitial(session.displayName));

  // Badge at the trailing edge, then the texts between.
  const int textLeft = avatar.right() + 1 + kSpacing;
  const QFontMetrics nameMetrics(nameFont());
  const QFontMetrics messageMetrics(messageFont());
  const int textHeight = nameMetrics.height() + 2 + messageMetrics.height();
  const int top = rect.center().y() - textHeight / 2 + 1;
  const int firstCenter = top + nameMetrics.height() / 2;
  const QRect badge =
      paintStatusBadge(*painter, rect.right() - kPadX, firstCenter, session.status, palette);

  const bool unread = session.unreadCount > 0;
  // Room for the name ends 6 px before the badge; an unread row also gives up 13 px for the dot
  // and its gap. In a row starting at x 0 the text begins at 52, so a badge at 180 leaves 122 px,
  // or 109 when unread.
  const int nameRoom = badge.left() - 6 - textLeft - (unread ? kDot + 6 : 0);
  const QString name =
      nameMetrics.elidedText(oneLine(session.displayName), Qt::ElideRight, std::max(0, nameRoom));
  // Metrics and painter must use the same font, or the elided text wouldn't fit the room measured
  // for it.
  painter->setFont(nameFont());
  painter->setPen(palette.color(QPalette::Text));
  const QRect nameRect(textLeft, top, std::max(0, nameRoom), nameMetrics.height());
  painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
  if (unread) {
    // The dot follows the drawn, possibly shortened name, not the full one.
    const int x = textLeft + nameMetrics.horizontalAdvance(name) + 6;
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors::red());
    painter->drawEllipse(QRect(x, firstCenter - kDot / 2, kDot, kDot));
  }

  const int messageRoom = rect.right() - kPadX - textLeft;
  painter->setFont(messageFont());
  painter->setPen(colors::secondary(palette));
  const QString message = messageMetrics.elidedText(secondLine(session.lastMessage), Qt::ElideRight,
                                                    std::max(0, messageRoom));
  painter->drawText(QRect(textLeft, top + nameMetrics.height() + 2, std::max(0, messageRoom),
                          messageMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, message);
  painter->restore();
}

}  // namespace varnel::app::views

/*
 * Paints one-line rows from the trailing edge inwards: each paint method places its badge or
 * percentage first and hands the width that is left to paintLeading. Both read the whole record
 * through the list model's RecordRole and take their wording from the shared text rules.
 */
#include "views/kb/context_row_delegates.h"

#include <QPainter>

#include "model/session_model.h"
#include "views/common/row_painting.h"
#include "views/common/status_badge.h"
#include "views/common/text_styles.h"
#include "views/kb/context_rules.h"

namespace varnel::app::views {
namespace {

constexpr int kPadX = 6;
constexpr int kPadY = 5;
constexpr int kGap = 8;

// The height follows the body font, so a font 17 pixels high gives rows of 17 + 2 × 5 = 27.
int rowHeight() {
  return QFontMetrics(textFont(TextStyle::body)).height() + 2 * kPadY;
}

// The leading text in the rest of the row, elided to one line. Painted, so never markup.
void paintLeading(QPainter* painter, const QStyleOptionViewItem& option, int rightEdge,
                  const QString& text) {
  // Clamped because a trailing item can take more than the row has: with the row at 0 and a right
  // edge of 4, the width would be 4 - 0 - 6 = -2.
  const QRect area(option.rect.left() + kPadX, option.rect.top(),
                   std::max(0, rightEdge - option.rect.left() - kPadX), option.rect.height());
  QString line = text;
  // Messages may span several lines, while the row has room for one.
  line.replace(u'\n', u' ');
  rows::drawLine(painter, area, textFont(TextStyle::body), rows::ink(option), line);
}

}  // namespace

void EarlierSessionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  const auto session = index.data(model::SessionModel::ListModel<bindings::FfiSession>::RecordRole)
                           .value<bindings::FfiSession>();
  painter->save();
  rows::paintBackground(painter, option);
  // Drawn before the text, since the left edge of the returned rectangle decides where the text
  // must end.
  const QRect badge = paintStatusBadge(*painter, option.rect.right() - kPadX,
                                       option.rect.center().y(), session.status, option.palette);
  paintLeading(painter, option, badge.left() - kGap, earlierSessionText(session));
  painter->restore();
}

QSize EarlierSessionDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return {200, rowHeight()};
}

void RelatedArticleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  const auto row = index.data(model::SessionModel::ListModel<model::AccountArticle>::RecordRole)
                       .value<model::AccountArticle>();
  painter->save();
  rows::paintBackground(painter, option);
  int rightEdge = option.rect.right() - kPadX;
  // Without a percentage the right edge stays at the padding and the title gets the full width.
  if (const auto percent = relevancePercent(row.article.relevance)) {
    const QFont font = textFont(TextStyle::caption);
    const int width = QFontMetrics(font).horizontalAdvance(*percent);
    // Ends at the right edge; the room to its left keeps it whole.
    const QRect area(option.rect.left(), option.rect.top(), rightEdge - option.rect.left(),
                     option.rect.height());
    rows::drawLine(painter, area, font, rows::ink(option, true), *percent, Qt::AlignRight);
    // With an edge at 294 and a percentage 30 wide, the title ends at 294 - 30 - 8 = 256.
    rightEdge -= width + kGap;
  }
  paintLeading(painter, option, rightEdge, row.article.title);
  painter->restore();
}

QSize RelatedArticleDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return {200, rowHeight()};
}

}  // namespace varnel::app::views

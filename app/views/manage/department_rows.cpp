// Department and member rows.
#include "views/manage/department_rows.h"

#include <QPainter>

#include "bindings/records.h"
#include "model/list_model.h"
#include "views/common/accessible_rows.h"
#include "views/common/colors.h"
#include "views/common/row_painting.h"
#include "views/common/symbols.h"
#include "views/common/text_styles.h"

namespace varnel::app::views {
namespace {

// Measures, paints and words the rows of the department and member lists. Both delegates read
// their data from the index on each call and keep no state, so a changed row needs only a repaint
// or a new size hint. Each sizeHint() must use the same fonts, gaps and test for a second line as
// its paint(), or text is cut off or leaves a hole. membersRect() gives the area of the link both
// to paint() and to callers that need to find it.
constexpr int kPadX = 10;
constexpr int kPadY = 6;
constexpr int kGap = 6;
constexpr int kRecordRole = model::RecordListModel<bindings::FfiDepartment>::RecordRole;

// The one source of the link text, so that the width measured in membersRect() fits what paint()
// draws.
QString membersText() {
  return QStringLiteral("Mitglieder");
}

QFont weighted(TextStyle style, QFont::Weight weight) {
  QFont font = textFont(style);
  font.setWeight(weight);
  return font;
}

}  // namespace

// Returns a copy. An index whose data holds no department, such as an invalid one, gives a
// default-constructed record.
bindings::FfiDepartment departmentAt(const QModelIndex& index) {
  return index.data(kRecordRole).value<bindings::FfiDepartment>();
}

QString departmentRowText(const bindings::FfiDepartment& department) {
  return spokenRow({department.name, department.isActive ? QString() : QStringLiteral("inaktiv"),
                    department.description.value_or(QString())});
}

AccessibleRows* makeDepartmentRows(QAbstractItemModel* source, QObject* parent) {
  return new AccessibleRows(
      source, [](const QModelIndex& index) { return departmentRowText(departmentAt(index)); },
      parent);
}

// The area runs over the full row height and takes in the trailing padding. In a row from 0 to 399
// with text 70 wide, width is 82, so the area starts at 399 - 10 - 82 = 307 and is 92 wide.
QRect DepartmentRowDelegate::membersRect(const QRect& rowRect) const {
  const QFontMetrics metrics(textFont(TextStyle::body));
  const int width = metrics.horizontalAdvance(membersText()) + 2 * kGap;
  return {rowRect.right() - kPadX - width, rowRect.top(), width + kPadX, rowRect.height()};
}

// With a name line of 16 and a description line of 14 the row is 16 + 2 + 14 + 12 = 44 high,
// without a description 28. The description is tested before it is simplified, here and in
// paint(), so one made only of spaces still takes its line.
QSize DepartmentRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const auto department = departmentAt(index);
  int height = QFontMetrics(weighted(TextStyle::body, QFont::Medium)).height();
  if (!department.description.value_or(QString()).isEmpty()) {
    height += 2 + QFontMetrics(textFont(TextStyle::callout)).height();
  }
  return {0, height + 2 * kPadY};
}

void DepartmentRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  // A copy, because initStyleOption() fills in the row's own data for the background; the text
  // below is drawn by hand from the untouched option.
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  rows::paintBackground(painter, background);
  const auto department = departmentAt(index);
  const QRect members = membersRect(option.rect);
  const int left = option.rect.left() + kPadX;
  // Text stops kGap before the link. The minimum keeps the width positive in a very narrow row.
  const int textWidth = std::max(20, members.left() - kGap - left);
  painter->save();

  const QFont nameFont = weighted(TextStyle::body, QFont::Medium);
  const QFontMetrics nameMetrics(nameFont);
  const QFont badgeFont = textFont(TextStyle::caption);
  const QString badge = department.isActive ? QString() : QStringLiteral("inaktiv");
  const int badgeWidth =
      badge.isEmpty() ? 0 : QFontMetrics(badgeFont).horizontalAdvance(badge) + kGap;
  // The badge's width is taken off first, so a long name is elided instead of pushing the badge
  // into the link. With 200 for text and a badge of 46 including its gap, the name gets 154.
  const QRect nameRect(left, option.rect.top() + kPadY, std::max(10, textWidth - badgeWidth),
                       nameMetrics.height());
  const QString name = department.name.simplified();
  rows::drawLine(painter, nameRect, nameFont, rows::ink(option), name);
  // The position follows the elided name, not nameRect, so a short name keeps its badge close. A
  // name drawn 100 wide from 10 ends at 109, and the badge starts at 115.
  if (!badge.isEmpty()) {
    // Right after the name as drawn.
    const int nameEnd = left +
                        nameMetrics.horizontalAdvance(
                            nameMetrics.elidedText(name, Qt::ElideRight, nameRect.width())) -
                        1;
    rows::drawLine(painter, QRect(nameEnd + kGap, nameRect.top(), badgeWidth, nameRect.height()),
                   badgeFont, rows::ink(option, true), badge);
  }
  // The same gap of 2 that sizeHint() adds for the description.
  int y = nameRect.top();
  y += nameMetrics.height() + 2;
  const QString description = department.description.value_or(QString());
  if (!description.isEmpty()) {
    const QFont font = textFont(TextStyle::callout);
    rows::drawLine(painter, QRect(left, y, textWidth, QFontMetrics(font).height()), font,
                   rows::ink(option, true), description.simplified());
  }
  // A selected row is filled with the highlight colour, on which the link colour could be hard to
  // read.
  const QColor link = option.state & QStyle::State_Selected
                          ? option.palette.color(QPalette::HighlightedText)
                          : option.palette.color(QPalette::Link);
  // Takes the trailing padding off again, which leaves the text with kGap on both sides to be
  // centred in.
  rows::drawLine(painter, members.adjusted(0, 0, -kPadX, 0), textFont(TextStyle::body), link,
                 membersText(), Qt::AlignHCenter);
  painter->restore();
}

QSize MemberRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  int height = QFontMetrics(textFont(TextStyle::body)).height();
  if (!index.data(kEmailRole).toString().isEmpty()) {
    height += QFontMetrics(textFont(TextStyle::caption)).height();
  }
  // The minimum of 20 leaves room for the symbol of 18 when the font is small. A name of 16
  // without an address gives 20 + 12 = 32; with an address line of 12 it is 28 + 12 = 40.
  return {0, std::max(height, 20) + 2 * kPadY};
}

void MemberRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  rows::paintBackground(painter, background);
  const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  const QColor accent = option.palette.color(QPalette::Highlight);
  const bool selected = option.state & QStyle::State_Selected;
  const QColor symbolColor = selected ? option.palette.color(QPalette::HighlightedText)
                                      : (checked ? accent : colors::secondary(option.palette));
  const int size = 18;
  const QRect symbolRect(option.rect.left() + kPadX, option.rect.center().y() - size / 2, size,
                         size);
  // The pixmap is made for the device's pixel ratio, so it stays sharp on high-density screens.
  const qreal dpr = painter->device()->devicePixelRatioF();
  // Matches the colour behind the symbol: the highlight on a selected row, else the list's base.
  const QColor cutout = selected ? accent : option.palette.color(QPalette::Base);
  painter->drawPixmap(symbolRect,
                      checked ? checkedCircle(size, symbolColor, cutout, dpr)
                              : symbolPixmap(QStringLiteral("circle"), size, symbolColor, dpr));
  const int left = symbolRect.right() + kGap + 2;
  const int width = std::max(20, option.rect.right() - kPadX - left);
  const QString email = index.data(kEmailRole).toString();
  const QFont nameFont = textFont(TextStyle::body);
  const QFont mailFont = textFont(TextStyle::caption);
  const int nameHeight = QFontMetrics(nameFont).height();
  const int total = nameHeight + (email.isEmpty() ? 0 : QFontMetrics(mailFont).height());
  // Centres name and address as one block: with 28 in total around a centre of 50, the name starts
  // at 36.
  int y = option.rect.center().y() - total / 2;
  painter->save();
  rows::drawLine(painter, QRect(left, y, width, nameHeight), nameFont, rows::ink(option),
                 index.data(Qt::DisplayRole).toString().simplified());
  if (!email.isEmpty()) {
    y += nameHeight;
    rows::drawLine(painter, QRect(left, y, width, QFontMetrics(mailFont).height()), mailFont,
                   rows::ink(option, true), email);
  }
  painter->restore();
}

// The base class would flip the check of a user-checkable row in the model by itself, and the row
// would then differ from the owner's set of selected ids.
bool MemberRowDelegate::editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&,
                                    const QModelIndex&) {
  return false;  // the dialog toggles on click and Space
}

}  // namespace varnel::app::views

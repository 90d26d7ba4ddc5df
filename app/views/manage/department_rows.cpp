// Department and member rows.
#include "views/manage/department_rows.h"

#include <QApplication>
#include <QPainter>

#include "bindings/records.h"
#include "model/list_model.h"
#include "views/common/accessible_rows.h"
#include "views/common/colors.h"
#include "views/common/symbols.h"
#include "views/common/text_styles.h"
#include "views/manage/sheet_parts.h"

namespace varnel::app::views {
namespace {

constexpr int kPadX = 10;
constexpr int kPadY = 6;
constexpr int kGap = 6;
constexpr int kRecordRole = model::RecordListModel<bindings::FfiDepartment>::RecordRole;

QString membersText() {
  return QStringLiteral("Mitglieder");
}

QFont weighted(TextStyle style, QFont::Weight weight) {
  QFont font = textFont(style);
  font.setWeight(weight);
  return font;
}

// `background`: the row's option as initStyleOption filled it.
void paintBackground(QPainter* painter, QStyleOptionViewItem background) {
  const QStyleOptionViewItem& option = background;
  background.text.clear();
  background.icon = QIcon();
  background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
}

QColor ink(const QStyleOptionViewItem& option, bool secondary) {
  if (option.state & QStyle::State_Selected) return option.palette.color(QPalette::HighlightedText);
  return secondary ? colors::secondary(option.palette) : option.palette.color(QPalette::Text);
}

}  // namespace

QString departmentRowText(const bindings::FfiDepartment& department) {
  return spokenRow({department.name, department.isActive ? QString() : QStringLiteral("inaktiv"),
                    department.description.value_or(QString())});
}

AccessibleRows* makeDepartmentRows(QAbstractItemModel* source, QObject* parent) {
  return new AccessibleRows(
      source,
      [](const QModelIndex& index) {
        return departmentRowText(index.data(kRecordRole).value<bindings::FfiDepartment>());
      },
      parent);
}

QRect DepartmentRowDelegate::membersRect(const QRect& rowRect) const {
  const QFontMetrics metrics(textFont(TextStyle::body));
  const int width = metrics.horizontalAdvance(membersText()) + 2 * kGap;
  return {rowRect.right() - kPadX - width, rowRect.top(), width + kPadX, rowRect.height()};
}

QSize DepartmentRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  const auto department = index.data(kRecordRole).value<bindings::FfiDepartment>();
  int height = QFontMetrics(weighted(TextStyle::body, QFont::Medium)).height();
  if (!department.description.value_or(QString()).isEmpty()) {
    height += 2 + QFontMetrics(textFont(TextStyle::callout)).height();
  }
  return {option.rect.width(), height + 2 * kPadY};
}

void DepartmentRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  paintBackground(painter, background);
  const auto department = index.data(kRecordRole).value<bindings::FfiDepartment>();
  const QRect members = membersRect(option.rect);
  const int left = option.rect.left() + kPadX;
  const int textWidth = std::max(20, members.left() - kGap - left);
  painter->save();

  const QFont nameFont = weighted(TextStyle::body, QFont::Medium);
  const QFontMetrics nameMetrics(nameFont);
  const QFont badgeFont = textFont(TextStyle::caption);
  const QString badge = department.isActive ? QString() : QStringLiteral("inaktiv");
  const int badgeWidth =
      badge.isEmpty() ? 0 : QFontMetrics(badgeFont).horizontalAdvance(badge) + kGap;
  const QString name = nameMetrics.elidedText(department.name.simplified(), Qt::ElideRight,
                                              std::max(10, textWidth - badgeWidth));
  int y = option.rect.top() + kPadY;
  painter->setFont(nameFont);
  painter->setPen(ink(option, false));
  const QRect nameRect(left, y, nameMetrics.horizontalAdvance(name), nameMetrics.height());
  painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
  if (!badge.isEmpty()) {
    painter->setFont(badgeFont);
    painter->setPen(ink(option, true));
    painter->drawText(QRect(nameRect.right() + kGap, y, badgeWidth, nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, badge);
  }
  y += nameMetrics.height() + 2;
  const QString description = department.description.value_or(QString());
  if (!description.isEmpty()) {
    const QFont font = textFont(TextStyle::callout);
    const QFontMetrics metrics(font);
    painter->setFont(font);
    painter->setPen(ink(option, true));
    painter->drawText(QRect(left, y, textWidth, metrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      metrics.elidedText(description.simplified(), Qt::ElideRight, textWidth));
  }
  painter->setFont(textFont(TextStyle::body));
  painter->setPen(option.state & QStyle::State_Selected
                      ? option.palette.color(QPalette::HighlightedText)
                      : option.palette.color(QPalette::Link));
  painter->drawText(members.adjusted(0, 0, -kPadX, 0), Qt::AlignCenter | Qt::TextSingleLine,
                    membersText());
  painter->restore();
}

QSize MemberRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  int height = QFontMetrics(textFont(TextStyle::body)).height();
  if (!index.data(kEmailRole).toString().isEmpty()) {
    height += QFontMetrics(textFont(TextStyle::caption)).height();
  }
  return {option.rect.width(), std::max(height, 20) + 2 * kPadY};
}

void MemberRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  paintBackground(painter, background);
  const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  const QColor accent = option.palette.color(QPalette::Highlight);
  const bool selected = option.state & QStyle::State_Selected;
  const QColor symbolColor = selected ? option.palette.color(QPalette::HighlightedText)
                                      : (checked ? accent : colors::secondary(option.palette));
  const int size = 18;
  const QRect symbolRect(option.rect.left() + kPadX, option.rect.center().y() - size / 2, size,
                         size);
  const qreal dpr = painter->device()->devicePixelRatioF();
  const QColor cutout = selected ? accent : option.palette.color(QPalette::Base);
  painter->drawPixmap(symbolRect,
                      checked ? manage::checkedCircle(size, symbolColor, cutout, dpr)
                              : symbolPixmap(QStringLiteral("circle"), size, symbolColor, dpr));
  const int left = symbolRect.right() + kGap + 2;
  const int width = std::max(20, option.rect.right() - kPadX - left);
  const QString email = index.data(kEmailRole).toString();
  const QFont nameFont = textFont(TextStyle::body);
  const QFont mailFont = textFont(TextStyle::caption);
  const int nameHeight = QFontMetrics(nameFont).height();
  const int total = nameHeight + (email.isEmpty() ? 0 : QFontMetrics(mailFont).height());
  int y = option.rect.center().y() - total / 2;
  painter->save();
  painter->setFont(nameFont);
  painter->setPen(ink(option, false));
  painter->drawText(
      QRect(left, y, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
      QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString().simplified(),
                                        Qt::ElideRight, width));
  if (!email.isEmpty()) {
    y += nameHeight;
    painter->setFont(mailFont);
    painter->setPen(ink(option, true));
    painter->drawText(QRect(left, y, width, QFontMetrics(mailFont).height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(mailFont).elidedText(email, Qt::ElideRight, width));
  }
  painter->restore();
}

bool MemberRowDelegate::editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&,
                                    const QModelIndex&) {
  return false;  // the dialog toggles on click and Space
}

}  // namespace varnel::app::views

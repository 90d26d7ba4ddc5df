// Painted rows of the department and member lists.
#pragma once

#include <QStyledItemDelegate>

namespace varnel::app::views {

// A department: the name (with "inaktiv" beside it when inactive), the description on one line
// when it has one, and "Mitglieder" at the trailing edge. Main thread.
class DepartmentRowDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Where "Mitglieder" sits in a row drawn in `rowRect`.
  QRect membersRect(const QRect& rowRect) const;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

// An agent of the members list: the check symbol (accent when checked, else the secondary
// "circle"), the name and the e-mail address when there is one. Rows carry the agent id in
// kIdRole, the address in kEmailRole and the check in kCheckedRole. Main thread.
class MemberRowDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  enum Role { kIdRole = Qt::UserRole + 1, kEmailRole, kCheckedRole };
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

}  // namespace varnel::app::views

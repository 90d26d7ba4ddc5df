// Painted rows of the department and member lists.
#pragma once

#include <QStyledItemDelegate>

#include "bindings/records.h"

class QAbstractItemModel;

namespace varnel::app::views {

class AccessibleRows;

// The department of a row of the model's list (or of AccessibleRows over it).
bindings::FfiDepartment departmentAt(const QModelIndex& index);
// What a department row says to assistive tools: the name, "inaktiv" when inactive, and the
// description when it has one. Pure.
QString departmentRowText(const bindings::FfiDepartment& department);
// The model's departments with that text. Main thread.
AccessibleRows* makeDepartmentRows(QAbstractItemModel* source, QObject* parent);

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
// kIdRole, the address in kEmailRole and the check in Qt::CheckStateRole (user-checkable rows,
// so assistive tools read the check); the owner toggles rows, the delegate never does. Main
// thread.
class MemberRowDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  enum Role { kIdRole = Qt::UserRole + 1, kEmailRole };
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

}  // namespace varnel::app::views

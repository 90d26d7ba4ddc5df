// RecordListModel<T>: a list the model owns and views show; rows are updated by id, not reset.
#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>

namespace varnel::app::model {

// Row data: Qt::DisplayRole gives the display text (when a display function was given) and
// RecordRole the record itself. Main thread only; only the session model writes.
template <typename T>
class RecordListModel final : public QAbstractListModel {
 public:
  enum Role { RecordRole = Qt::UserRole + 1 };
  using IdOf = std::function<QString(const T&)>;
  using TextOf = std::function<QString(const T&)>;

  explicit RecordListModel(IdOf idOf, TextOf textOf = {}, QObject* parent = nullptr)
      : QAbstractListModel(parent), idOf_(std::move(idOf)), textOf_(std::move(textOf)) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const T& row = rows_.at(index.row());
    if (role == RecordRole) return QVariant::fromValue(row);
    if (role == Qt::DisplayRole && textOf_) return textOf_(row);
    return {};
  }
  QHash<int, QByteArray> roleNames() const override {
    auto names = QAbstractListModel::roleNames();
    names.insert(RecordRole, "record");
    return names;
  }

  const QList<T>& items() const { return rows_; }
  const T& at(int row) const { return rows_.at(row); }

  // Makes the rows equal to `items`: removes rows whose id is gone, moves and updates rows that
  // stay, inserts new ones. Lists with a repeated id are taken over by a reset.
  void setItems(const QList<T>& items) {
    if (rows_.isEmpty() && !hasRepeatedId(items)) {
      // One insert for a whole first list: views lay out once, not once per row.
      append(items);
      return;
    }
    if (hasRepeatedId(items) || hasRepeatedId(rows_)) {
      beginResetModel();
      rows_ = items;
      endResetModel();
      return;
    }
    QSet<QString> wanted;
    for (const T& item : items) wanted.insert(idOf_(item));
    for (int row = int(rows_.size()) - 1; row >= 0; --row) {
      if (wanted.contains(idOf_(rows_.at(row)))) continue;
      beginRemoveRows({}, row, row);
      rows_.removeAt(row);
      endRemoveRows();
    }
    for (int target = 0; target < items.size(); ++target) {
      const QString id = idOf_(items.at(target));
      int current = target;
      while (current < rows_.size() && idOf_(rows_.at(current)) != id) ++current;
      if (current == rows_.size()) {
        beginInsertRows({}, target, target);
        rows_.insert(target, items.at(target));
        endInsertRows();
        continue;
      }
      if (current != target) {
        beginMoveRows({}, current, current, {}, target);
        rows_.move(current, target);
        endMoveRows();
      }
      if (!(rows_.at(target) == items.at(target))) {
        rows_[target] = items.at(target);
        const QModelIndex changed = index(target);
        Q_EMIT dataChanged(changed, changed);
      }
    }
  }

  // Adds rows at the end as one insert.
  void append(const QList<T>& items) {
    if (items.isEmpty()) return;
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + items.size()) - 1);
    rows_.append(items);
    endInsertRows();
  }

 private:
  bool hasRepeatedId(const QList<T>& list) const {
    QSet<QString> seen;
    for (const T& item : list) {
      const QString id = idOf_(item);
      if (seen.contains(id)) return true;
      seen.insert(id);
    }
    return false;
  }

  IdOf idOf_;
  TextOf textOf_;
  QList<T> rows_;
};

}  // namespace varnel::app::model

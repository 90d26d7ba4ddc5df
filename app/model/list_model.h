// RecordListModel<T>: a list the model owns and views show; rows are updated by id, not reset.
#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace varnel::app::model {

// The identity of a row: a text, a number, or both (an account key and an id). Built from the
// record's own fields without copying characters, and hashed on the number when there is one.
struct RowId {
  QString text;
  int64_t number = 0;

  RowId(QString idText = {}, int64_t idNumber = 0)  // NOLINT(google-explicit-constructor)
      : text(std::move(idText)), number(idNumber) {}
  bool operator==(const RowId& other) const { return number == other.number && text == other.text; }
};

inline size_t qHash(const RowId& id, size_t seed = 0) noexcept {
  return id.number != 0 ? ::qHash(id.number, seed) : ::qHash(id.text, seed);
}

// Row data: Qt::DisplayRole gives the display text (when a display function was given) and
// RecordRole the record itself. Main thread only; only the session model writes.
template <typename T>
class RecordListModel final : public QAbstractListModel {
 public:
  enum Role { RecordRole = Qt::UserRole + 1 };
  using IdOf = std::function<RowId(const T&)>;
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
  // stay, inserts new ones; a row equal to its new record is kept as it is. Lists with a
  // repeated id, and changes that would take more than kMaxInsertRuns inserts, are taken over by
  // a reset. True when anything changed.
  bool setItems(const QList<T>& items) {
    if (rows_.isEmpty()) {
      if (items.isEmpty()) return false;
      if (hasRepeatedId(items)) return reset(items);
      // One insert for a whole first list: views lay out once, not once per row. The rows are
      // shared with `items`, not copied.
      beginInsertRows({}, 0, int(items.size()) - 1);
      rows_ = items;
      endInsertRows();
      return true;
    }
    if (unchecked_) {
      repeated_ = hasRepeatedId(rows_);
      unchecked_ = false;
    }
    if (repeated_) return reset(items);
    // Where each wanted id goes.
    QHash<RowId, qsizetype> wanted;
    wanted.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
      const qsizetype before = wanted.size();
      wanted.insert(idOf_(items.at(i)), i);
      if (wanted.size() == before) return reset(items);
    }
    bool changed = false;
    // Rows whose id is gone, each run of them in one removal; `held` marks the wanted rows
    // already here.
    std::vector<bool> held(size_t(items.size()), false);
    for (qsizetype row = rows_.size() - 1; row >= 0;) {
      if (const auto found = wanted.constFind(idOf_(rows_.at(row))); found != wanted.cend()) {
        held[size_t(*found)] = true;
        --row;
        continue;
      }
      qsizetype first = row;
      while (first > 0 && !wanted.contains(idOf_(rows_.at(first - 1)))) --first;
      beginRemoveRows({}, int(first), int(row));
      rows_.remove(first, row - first + 1);
      endRemoveRows();
      changed = true;
      row = first - 1;
    }
    // Each run of new rows is one insert that copies the list once: beyond a few runs, one reset
    // is cheaper for the views and for the list.
    qsizetype runs = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
      if (!held[size_t(i)] && (i == 0 || held[size_t(i - 1)])) ++runs;
    }
    if (runs > kMaxInsertRuns) return reset(items);
    for (qsizetype target = 0; target < items.size(); ++target) {
      if (!held[size_t(target)]) {
        qsizetype last = target;
        while (last + 1 < items.size() && !held[size_t(last + 1)]) ++last;
        beginInsertRows({}, int(target), int(last));
        QList<T> spliced;
        spliced.reserve(rows_.size() + last - target + 1);
        spliced.append(rows_.cbegin(), rows_.cbegin() + target);
        spliced.append(items.cbegin() + target, items.cbegin() + last + 1);
        spliced.append(rows_.cbegin() + target, rows_.cend());
        rows_ = std::move(spliced);
        endInsertRows();
        changed = true;
        target = last;
        continue;
      }
      const T& item = items.at(target);
      const RowId id = idOf_(item);
      if (!(idOf_(rows_.at(target)) == id)) {
        // Rows before `target` are placed: this one is further on.
        qsizetype current = target + 1;
        while (!(idOf_(rows_.at(current)) == id)) ++current;
        beginMoveRows({}, int(current), int(current), {}, int(target));
        rows_.move(current, target);
        endMoveRows();
        changed = true;
      }
      if (!(rows_.at(target) == item)) {
        rows_[target] = item;
        const QModelIndex at = index(int(target));
        Q_EMIT dataChanged(at, at);
        changed = true;
      }
    }
    return changed;
  }

  // Adds rows at the end as one insert.
  void append(const QList<T>& items) {
    if (items.isEmpty()) return;
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + items.size()) - 1);
    rows_.append(items);
    unchecked_ = true;
    endInsertRows();
  }

  // Single edits, each announced: for an owner that works out its changes itself (the id rules
  // of setItems are its own to keep).
  void removeRange(qsizetype first, qsizetype last) {
    beginRemoveRows({}, int(first), int(last));
    rows_.remove(first, last - first + 1);
    endRemoveRows();
  }
  void insertRow(qsizetype at, T item) {
    beginInsertRows({}, int(at), int(at));
    rows_.insert(at, std::move(item));
    unchecked_ = true;
    endInsertRows();
  }
  // The row at `from` ends up at `to`.
  void moveRow(qsizetype from, qsizetype to) {
    if (from == to) return;
    beginMoveRows({}, int(from), int(from), {}, int(to > from ? to + 1 : to));
    rows_.move(from, to);
    endMoveRows();
  }
  void replaceRow(qsizetype at, T item) {
    if (rows_.at(at) == item) return;
    rows_[at] = std::move(item);
    const QModelIndex changed = index(int(at));
    Q_EMIT dataChanged(changed, changed);
  }
  // The rows, for changes no view shows (nothing is announced).
  QList<T>& quietRows() { return rows_; }

 private:
  static constexpr qsizetype kMaxInsertRuns = 64;

  bool reset(const QList<T>& items) {
    beginResetModel();
    rows_ = items;
    repeated_ = hasRepeatedId(rows_);
    unchecked_ = false;
    endResetModel();
    return true;
  }

  bool hasRepeatedId(const QList<T>& list) const {
    QSet<RowId> seen;
    seen.reserve(list.size());
    for (const T& item : list) {
      const qsizetype before = seen.size();
      seen.insert(idOf_(item));
      if (seen.size() == before) return true;
    }
    return false;
  }

  IdOf idOf_;
  TextOf textOf_;
  QList<T> rows_;
  bool repeated_ = false;   // the rows hold an id twice (taken over by a reset)
  bool unchecked_ = false;  // rows were appended since `repeated_` was found
};

}  // namespace varnel::app::model

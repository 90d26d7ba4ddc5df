/*
 * Swaps one account's rows in a shared sorted list for its new answer, touching only what differs.
 * answerRows rebuilds the previous answer from the rows' order numbers, compareAnswers numbers the
 * new rows and matches them to the old by session id, and placeAnswer applies the result to the
 * model. SessionRow::order ties the steps together: it indexes AnswerChanges::moved until
 * placeAnswer renumbers, so the model must still hold the answer that was compared. PublishedOrder
 * is the single ordering rule behind comesBefore and both the search and the sort in placeAnswer.
 */
#include "model/list_update.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace varnel::app::model {

namespace {

// Account keys of one account share their text: compared by address first.
bool sameAccount(const QString& a, const QString& b) {
  return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// The view points into the row's own text, so it must not outlive the row; a row without a time
// gives a null view.
QStringView timeOf(const SessionRow& row) {
  return row.session.lastMessageAt ? QStringView(*row.session.lastMessageAt) : QStringView();
}

// The published order: newest first, equal times by account in scope order, then by the
// account's answer.
class PublishedOrder {
 public:
  explicit PublishedOrder(const QStringList& scope) : scope_(scope) {}

  qsizetype scopeIndex(const QString& accountKey) const {
    for (qsizetype i = 0; i < scope_.size(); ++i) {
      if (sameAccount(scope_.at(i), accountKey)) return i;
    }
    // An account outside the scope ranks after every listed one; two such accounts tie here and
    // are ordered by answer position alone.
    return scope_.size();
  }
  // Strict: rows equal in time, account rank and order come before neither way, as std::sort
  // requires. The caller passes a's rank so it can be worked out once for many comparisons; b's is
  // looked up only when the times are equal.
  bool before(const SessionRow& a, qsizetype scopeOfA, const SessionRow& b) const {
    const int times = compareCodePoints(timeOf(a), timeOf(b));
    if (times != 0) return times > 0;
    const qsizetype scopeOfB = scopeIndex(b.accountKey);
    if (scopeOfA != scopeOfB) return scopeOfA < scopeOfB;
    return a.order < b.order;
  }

 private:
  // Held by reference: the scope list must outlive this object.
  const QStringList& scope_;
};

// A changed or new row on its way to its place.
struct Placing {
  qsizetype position = 0;  // in the new answer
  qsizetype clean = 0;     // rows of the list without the moving ones that come before it
  bool existing = false;
};

}  // namespace

bool comesBefore(const SessionRow& a, const SessionRow& b, const QStringList& scope) {
  const PublishedOrder order(scope);
  return order.before(a, order.scopeIndex(a.accountKey), b);
}

// Succeeds only when the order numbers are exactly 0 to count - 1, each used once; otherwise the
// result is empty. With three rows, orders 2, 0, 1 fill every slot, while 0, 2, 2 fail at the
// second 2.
QList<SessionRow> answerRows(const QList<SessionRow>& published, const QList<SessionRow>& hidden,
                             const QString& accountKey) {
  qsizetype count = 0;
  for (const SessionRow& row : published) count += sameAccount(row.accountKey, accountKey);
  count += hidden.size();
  QList<SessionRow> rows(count);
  QList<bool> placed(count, false);
  const auto place = [&](const SessionRow& row) {
    if (row.order < 0 || row.order >= count || placed[row.order]) return false;
    rows[row.order] = row;
    placed[row.order] = true;
    return true;
  };
  for (const SessionRow& row : published) {
    if (sameAccount(row.accountKey, accountKey) && !place(row)) return {};
  }
  for (const SessionRow& row : hidden) {
    if (!place(row)) return {};
  }
  return rows;
}

AnswerChanges compareAnswers(const QList<SessionRow>& before, QList<SessionRow>& after) {
  AnswerChanges changes;
  changes.moved.assign(size_t(before.size()), -1);
  QHash<int64_t, qsizetype> previous;
  previous.reserve(before.size());
  // A repeated id overwrites its earlier entry, so the hash ends up smaller than the list.
  for (qsizetype i = 0; i < before.size(); ++i) previous.insert(before.at(i).session.id, i);
  // An id twice in either answer: the list keeps one of them, which this comparison cannot
  // follow.
  if (previous.size() != before.size()) changes.orderKept = false;
  QSet<int64_t> fresh;
  qsizetype lastKept = -1;
  for (qsizetype position = 0; position < after.size(); ++position) {
    SessionRow& row = after[position];
    // placeAnswer looks rows up by this number, so it must equal the row's index in the answer.
    row.order = position;
    const auto found = previous.constFind(row.session.id);
    if (found == previous.cend()) {
      if (fresh.contains(row.session.id)) changes.orderKept = false;
      fresh.insert(row.session.id);
      changes.changed.append(position);
      continue;
    }
    qsizetype& moved = changes.moved[size_t(*found)];
    if (moved >= 0) changes.orderKept = false;
    moved = position;
    const SessionRow& old = before.at(*found);
    if (!(old.session == row.session)) {
      changes.changed.append(position);
      continue;
    }
    row.session = old.session;
    // Only unchanged rows are held to the old order, as changed ones get placed anew. If A, B, C
    // becomes C, A, B with all unchanged, the old positions run 2, 0, 1 and the order is not kept;
    // if C also changed, only 0, 1 are checked and it is.
    if (*found < lastKept) changes.orderKept = false;
    lastKept = *found;
  }
  return changes;
}

QList<ChangedRow> placeAnswer(RecordListModel<SessionRow>& model, const QStringList& scope,
                              const QList<SessionRow>& after, const AnswerChanges& changes) {
  QList<ChangedRow> out;
  if (after.isEmpty()) return out;
  const QString accountKey = after.constFirst().accountKey;
  const qsizetype previousCount = qsizetype(changes.moved.size());
  const auto isGone = [&](qsizetype order) {
    return order < 0 || order >= previousCount || changes.moved[size_t(order)] < 0;
  };
  std::vector<char> changing(size_t(after.size()), 0);
  for (const qsizetype position : changes.changed) changing[size_t(position)] = 1;

  // The account's sessions that are gone, each run of them in one removal.
  for (qsizetype row = model.items().size() - 1; row >= 0; --row) {
    const SessionRow& at = model.items().at(row);
    if (!sameAccount(at.accountKey, accountKey) || !isGone(at.order)) continue;
    qsizetype first = row;
    while (first > 0 && sameAccount(model.items().at(first - 1).accountKey, accountKey) &&
           isGone(model.items().at(first - 1).order)) {
      --first;
    }
    model.removeRange(first, row);
    row = first;
  }

  // The rest take their new positions in the answer; the changed ones are noted.
  QList<qsizetype> changedAt;
  {
    QList<SessionRow>& rows = model.quietRows();
    for (qsizetype row = 0; row < rows.size(); ++row) {
      SessionRow& at = rows[row];
      if (!sameAccount(at.accountKey, accountKey)) continue;
      // Needs no range check: the account's rows with an order outside `moved`, or mapped to -1,
      // were removed above.
      at.order = changes.moved[size_t(at.order)];
      if (changing[size_t(at.order)] != 0) {
        changedAt.append(row);
        // The earlier row is copied with its old session but already carries its new order.
        out.append({after.at(at.order), at});
      }
    }
  }
  // A changed session the list does not show is reported without an earlier row, even if the
  // previous answer had it.
  for (const qsizetype position : changes.changed) {
    if (std::none_of(out.cbegin(), out.cend(),
                     [position](const ChangedRow& c) { return c.now.order == position; })) {
      out.append({after.at(position), std::nullopt});
    }
  }

  // The changed rows go to the end, so the head is the list without them, in order.
  QList<qsizetype> tail;  // positions in the answer, in the order they stand at the end
  // Going from the last changed row to the first keeps the remaining indexes valid. With rows a,
  // b, c, d, e and changes at 1 and 3, the list becomes a, c, e, d, b: head is 3 and the tail
  // holds d, then b.
  for (qsizetype i = changedAt.size() - 1; i >= 0; --i) {
    tail.append(model.items().at(changedAt.at(i)).order);
    model.moveRow(changedAt.at(i), model.items().size() - 1);
  }
  const qsizetype head = model.items().size() - tail.size();

  const PublishedOrder order(scope);
  const qsizetype scopeOfAccount = order.scopeIndex(accountKey);
  QList<Placing> placing;
  for (const qsizetype position : changes.changed) {
    const SessionRow& row = after.at(position);
    const auto& rows = model.items();
    // Finds how many head rows come before this one; the search relies on the head being sorted,
    // hence on orderKept.
    qsizetype low = 0, high = head;
    while (low < high) {
      const qsizetype middle = low + (high - low) / 2;
      if (order.before(rows.at(middle), order.scopeIndex(rows.at(middle).accountKey), row)) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    placing.append({position, low, tail.contains(position)});
  }
  std::sort(placing.begin(), placing.end(), [&](const Placing& a, const Placing& b) {
    if (a.clean != b.clean) return a.clean < b.clean;
    return order.before(after.at(a.position), scopeOfAccount, after.at(b.position));
  });
  for (qsizetype placed = 0; placed < placing.size(); ++placed) {
    const Placing& next = placing.at(placed);
    // Each row placed earlier stands before this one and shifts its place by one.
    const qsizetype target = next.clean + placed;
    if (next.existing) {
      // The unplaced tail starts after the head and the rows already placed. With head 3, nothing
      // placed and the row second in the tail, it is taken from 3 + 0 + 1 = 4; its entry is then
      // dropped so later lookups match the list.
      const qsizetype from = head + placed + tail.indexOf(next.position);
      tail.removeOne(next.position);
      model.moveRow(from, target);
      model.replaceRow(target, after.at(next.position));
    } else {
      model.insertRow(target, after.at(next.position));
    }
  }
  return out;
}

}  // namespace varnel::app::model

// One account's new session-list answer put into the published list in place: what changed
// against the answer it replaces (worked out on the call pool), and the few removals, moves and
// insertions that keep the list in order (main thread), instead of a list rebuilt and sorted anew.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "model/list_model.h"
#include "model/session_merge.h"

namespace varnel::app::model {

// Where an account's new answer differs from its previous one.
struct AnswerChanges {
  QList<qsizetype> changed;      // positions in the new answer: sessions new or changed
  std::vector<qsizetype> moved;  // per position in the previous answer: the session's position
                                 // in the new one, -1 when it is gone
  bool orderKept = true;         // sessions in both answers keep their order among themselves
};

// The account's rows of the published list and those another account of its server listed,
// placed by their position in its answer (the previous answer).
QList<SessionRow> answerRows(const QList<SessionRow>& published, const QList<SessionRow>& hidden,
                             const QString& accountKey);

// Compares `after`, an account's new answer (positions 0, 1, ...), with `before`, its previous
// one: unchanged rows of `after` take over the previous row (sharing its texts), so the new
// answer's own copies can be freed where it was read. Any thread.
AnswerChanges compareAnswers(const QList<SessionRow>& before, QList<SessionRow>& after);

// Whether `a` comes before `b` in the published list: newer first, equal times in `scope` order,
// then in their account's answer order.
bool comesBefore(const SessionRow& a, const SessionRow& b, const QStringList& scope);

// A row a new answer changed or added, with what the list showed of it before (none: new).
struct ChangedRow {
  SessionRow now;
  std::optional<SessionRow> before;
};

// Puts the account's new answer `after` into `model`, whose rows are in the published order
// (newest first; equal times in `scope` order, then answer order) and hold the account's previous
// answer: its gone rows are removed, its rows renumbered, its changed rows moved to their place
// and its new ones inserted, each announced as the list model does. `changes` must keep the
// order. Returns the changed and new rows. Main thread.
QList<ChangedRow> placeAnswer(RecordListModel<SessionRow>& model, const QStringList& scope,
                              const QList<SessionRow>& after, const AnswerChanges& changes);

}  // namespace varnel::app::model

// The merged session list of several accounts: the compact rows the list keeps, dedupe per
// server, queue and statistics sums, newest-first order, poll backoff. Pure; any thread.
#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "bindings/records.h"
#include "model/keys.h"

namespace varnel::app::model {

// What the list keeps of a session: what its rows, their notices and the order need. The
// conversation fetches the whole record when it is opened.
struct ListedSession {
  int64_t id = 0;
  QString displayName;
  QString status;
  std::optional<QString> lastMessage;
  std::optional<QString> lastMessageAt;
  int64_t unreadCount = 0;

  static ListedSession of(bindings::FfiSession&& session);
  // The record as far as the list knows it: its fields over those of `known` (by default none).
  bindings::FfiSession record(bindings::FfiSession known = {}) const;
  bool operator==(const ListedSession&) const = default;
};

// One listed session with the account it was listed under. Ids collide across servers; the
// pair does not.
struct SessionRow {
  QString accountKey;
  ListedSession session;
  qsizetype order = 0;  // its place in its account's answer

  bool operator==(const SessionRow&) const = default;
};

// One account's successful list answer, in scope order: its rows in the server's order, each
// with its place.
struct AccountSessions {
  QString accountKey;
  QString baseUrl;
  QList<SessionRow> rows;
  QList<SessionRow> repeated;  // a session the answer named before: not listed again
  int64_t queueCount = 0;

  // Takes over the answer's sessions (the rest of each record is dropped); equal texts of the
  // answer share one copy. For the call pool, before an answer reaches the model.
  static AccountSessions of(const QString& accountKey, const QString& baseUrl,
                            bindings::FfiSessionList&& list);
};

struct MergedSessions {
  QList<SessionRow> rows;  // newest first
  // Per account: its sessions another account of its server listed first (not in `rows`).
  QHash<QString, QList<SessionRow>> hidden;
  int64_t queueCount = 0;
};

// a + b, held at the int64 limits instead of overflowing.
int64_t saturatingAdd(int64_t a, int64_t b);

// One row per (base URL, id), the first account's; each base URL's queue count once; then sorted
// newest first.
MergedSessions mergeSessionLists(const QList<AccountSessions>& answers);

// Stable sort by lastMessageAt descending, absent taken as empty; compared by code point (so
// characters above U+FFFF order correctly).
void sortNewestFirst(QList<SessionRow>& rows);
// <0, 0 or >0 as `a` comes before, with or after `b` in code point order.
int compareCodePoints(QStringView a, QStringView b);

// The account that received session `sessionId` in `rows` and `hidden`: of several, the one
// whose session key comes first in text order; none when no account did.
std::optional<QString> accountOf(const QList<SessionRow>& rows,
                                 const QHash<QString, QList<SessionRow>>& hidden,
                                 int64_t sessionId);

// Statistics of several accounts: each base URL counted once, sums saturate.
class StatsSum {
 public:
  void add(const QString& baseUrl, const bindings::FfiStats& stats);
  // Absent when no account answered.
  std::optional<bindings::FfiStats> result() const {
    return answered_ ? std::optional(sum_) : std::nullopt;
  }

 private:
  bool answered_ = false;
  QList<QString> counted_;
  bindings::FfiStats sum_{0, 0, 0};
};

// The poll backoff factor after one more failure: 2, 4, 8, then 12.
double raisedBackoff(std::optional<double> current);

}  // namespace varnel::app::model

Q_DECLARE_METATYPE(varnel::app::model::SessionRow)

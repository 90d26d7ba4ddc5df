// The merged session list of several accounts: rows keyed by (account, id), dedupe per server,
// queue and statistics sums, newest-first order, poll backoff. Pure; any thread.
#pragma once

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

// One listed session with the account it was listed under. Ids collide across servers; the
// pair does not.
struct SessionRow {
  QString accountKey;
  bindings::FfiSession session;

  bool operator==(const SessionRow&) const = default;
};

// One account's successful list answer, in scope order.
struct AccountSessions {
  QString accountKey;
  QString baseUrl;
  bindings::FfiSessionList list;
};

// The sessions a load received, each under every account that received it (a session of one
// server is listed once, as the first account's, but each account's answer names it).
class SessionAccounts {
 public:
  void reserve(qsizetype sessions) { keys_.reserve(sessions); }
  void insert(const QString& accountKey, int64_t sessionId);
  // The account key of a received session, or empty when no account received it.
  QString value(const SessionKey& key) const;
  qsizetype size() const { return keys_.size(); }
  // The account that received session `sessionId`: of several, the one whose session key comes
  // first in text order; none when no account did.
  std::optional<QString> accountOf(int64_t sessionId) const;

 private:
  QSet<SessionKey> keys_;
  QStringList accounts_;  // every account key in `keys_`, once
};

struct MergedSessions {
  QList<SessionRow> rows;  // newest first
  SessionAccounts sessionAccount;
  int64_t queueCount = 0;
};

// a + b, held at the int64 limits instead of overflowing.
int64_t saturatingAdd(int64_t a, int64_t b);

// One row per (base URL, id), the first account's; every account's keys in the map; each base
// URL's queue count once; then sorted newest first.
MergedSessions mergeSessionLists(const QList<AccountSessions>& answers);

// Stable sort by lastMessageAt descending, absent taken as empty; compared by code point (so
// characters above U+FFFF order correctly).
void sortNewestFirst(QList<SessionRow>& rows);
// <0, 0 or >0 as `a` comes before, with or after `b` in code point order.
int compareCodePoints(QStringView a, QStringView b);

// Makes equal texts of one answer share one copy: status, agent name, time stamps, and the
// display name with the customer name it was taken from. The records stay equal to what they
// were. For the call pool, before an answer reaches the model.
void shareRepeatedTexts(bindings::FfiSessionList& list);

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

// The merged session list of several accounts: rows keyed by (account, id), dedupe per server,
// queue and statistics sums, newest-first order, poll backoff. Pure; any thread.
#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <cstdint>
#include <optional>

#include "bindings/records.h"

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

struct MergedSessions {
  QList<SessionRow> rows;                 // newest first
  QMap<QString, QString> sessionAccount;  // session key -> account key, for every answer
  int64_t queueCount = 0;
};

// a + b, held at the int64 limits instead of overflowing.
int64_t saturatingAdd(int64_t a, int64_t b);

// One row per (base URL, id), the first account's; every account's keys in the map; each base
// URL's queue count once; then sorted newest first.
MergedSessions mergeSessionLists(const QList<AccountSessions>& answers);

// Stable sort by lastMessageAt descending, absent taken as empty; compared by code point (so
// characters above U+FFFF order correctly), each key computed once.
void sortNewestFirst(QList<SessionRow>& rows);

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

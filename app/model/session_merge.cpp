#include "model/session_merge.h"

#include <QSet>
#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "model/keys.h"

namespace varnel::app::model {

int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

MergedSessions mergeSessionLists(const QList<AccountSessions>& answers) {
  MergedSessions merged;
  qsizetype total = 0;
  for (const auto& answer : answers) total += answer.list.sessions.size();
  merged.rows.reserve(total);
  // Servers by index, so the seen set hashes numbers, not URLs.
  QList<QString> servers;
  QSet<std::pair<qsizetype, int64_t>> seen;
  seen.reserve(total);
  std::vector<std::pair<QString, const QString*>> keys;
  keys.reserve(size_t(total));
  for (const auto& answer : answers) {
    qsizetype server = servers.indexOf(answer.baseUrl);
    const bool counted = server >= 0;
    if (!counted) {
      server = servers.size();
      servers.append(answer.baseUrl);
    }
    for (const auto& session : answer.list.sessions) {
      keys.emplace_back(sessionKey(answer.accountKey, session.id), &answer.accountKey);
      const auto pair = std::make_pair(server, session.id);
      if (seen.contains(pair)) continue;
      seen.insert(pair);
      merged.rows.append(SessionRow{answer.accountKey, session});
    }
    if (!counted) merged.queueCount = saturatingAdd(merged.queueCount, answer.list.queueCount);
  }
  // Filled in key order: each insert lands at the end, without a search.
  std::sort(keys.begin(), keys.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [key, account] : keys) {
    if (!merged.sessionAccount.isEmpty() && std::prev(merged.sessionAccount.cend()).key() == key) {
      continue;
    }
    merged.sessionAccount.insert(merged.sessionAccount.cend(), std::move(key), *account);
  }
  sortNewestFirst(merged.rows);
  return merged;
}

void sortNewestFirst(QList<SessionRow>& rows) {
  // UTF-8 bytes compared unsigned order exactly as code points do; UTF-16 units do not.
  std::vector<std::pair<std::string, qsizetype>> keys;
  keys.reserve(rows.size());
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const auto& at = rows.at(i).session.lastMessageAt;
    keys.emplace_back(at ? at->toStdString() : std::string(), i);
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  QList<SessionRow> sorted;
  sorted.reserve(rows.size());
  for (const auto& key : keys) sorted.append(std::move(rows[key.second]));
  rows = std::move(sorted);
}

void StatsSum::add(const QString& baseUrl, const bindings::FfiStats& stats) {
  answered_ = true;
  if (counted_.contains(baseUrl)) return;
  counted_.append(baseUrl);
  sum_.botActive = saturatingAdd(sum_.botActive, stats.botActive);
  sum_.queued = saturatingAdd(sum_.queued, stats.queued);
  sum_.active = saturatingAdd(sum_.active, stats.active);
}

double raisedBackoff(std::optional<double> current) {
  if (!current) return 2;
  return std::min(*current * 2, 12.0);
}

}  // namespace varnel::app::model

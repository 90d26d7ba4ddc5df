#include "model/session_merge.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace varnel::app::model {

int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

void SessionAccounts::insert(const QString& accountKey, int64_t sessionId) {
  keys_.insert(SessionKey(accountKey, sessionId));
  // Rows come account by account: the last account is nearly always the one.
  if ((accounts_.isEmpty() || accounts_.constLast() != accountKey) &&
      !accounts_.contains(accountKey)) {
    accounts_.append(accountKey);
  }
}

QString SessionAccounts::value(const SessionKey& key) const {
  return keys_.contains(key) ? key.account : QString();
}

std::optional<QString> SessionAccounts::accountOf(int64_t sessionId) const {
  std::optional<QString> first;
  for (const QString& account : accounts_) {
    if (!keys_.contains(SessionKey(account, sessionId))) continue;
    if (!first || sessionKey(account, sessionId) < sessionKey(*first, sessionId)) first = account;
  }
  return first;
}

MergedSessions mergeSessionLists(const QList<AccountSessions>& answers) {
  MergedSessions merged;
  qsizetype total = 0;
  for (const auto& answer : answers) total += answer.list.sessions.size();
  merged.rows.reserve(total);
  merged.sessionAccount.reserve(total);
  // Servers by index, so the seen set hashes numbers, not URLs.
  QList<QString> servers;
  QSet<std::pair<qsizetype, int64_t>> seen;
  seen.reserve(total);
  for (const auto& answer : answers) {
    qsizetype server = servers.indexOf(answer.baseUrl);
    const bool counted = server >= 0;
    if (!counted) {
      server = servers.size();
      servers.append(answer.baseUrl);
    }
    for (const auto& session : answer.list.sessions) {
      merged.sessionAccount.insert(answer.accountKey, session.id);
      const qsizetype before = seen.size();
      seen.insert(std::make_pair(server, session.id));
      if (seen.size() == before) continue;
      merged.rows.append(SessionRow{answer.accountKey, session});
    }
    if (!counted) merged.queueCount = saturatingAdd(merged.queueCount, answer.list.queueCount);
  }
  sortNewestFirst(merged.rows);
  return merged;
}

int compareCodePoints(QStringView a, QStringView b) {
  const qsizetype common = std::min(a.size(), b.size());
  const char16_t* left = a.utf16();
  const char16_t* right = b.utf16();
  qsizetype at = 0;
  while (at < common && left[at] == right[at]) ++at;
  if (at == common) return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  char16_t x = left[at];
  char16_t y = right[at];
  // Surrogates (U+D800..U+DFFF) stand for code points above U+FFFF, so they rank above
  // U+E000..U+FFFF: moved up past them, and those down into their place.
  if (x >= 0xD800 && y >= 0xD800) {
    x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
    y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
  }
  return x < y ? -1 : 1;
}

void sortNewestFirst(QList<SessionRow>& rows) {
  std::vector<std::pair<QStringView, qsizetype>> keys;
  keys.reserve(size_t(rows.size()));
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const auto& at = rows.at(i).session.lastMessageAt;
    keys.emplace_back(at ? QStringView(*at) : QStringView(), i);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return compareCodePoints(a.first, b.first) > 0;
  });
  bool inOrder = true;
  for (size_t i = 0; i < keys.size() && inOrder; ++i) inOrder = keys[i].second == qsizetype(i);
  if (inOrder) return;
  QList<SessionRow> sorted;
  sorted.reserve(rows.size());
  for (const auto& key : keys) sorted.append(std::move(rows[key.second]));
  rows = std::move(sorted);
}

void shareRepeatedTexts(bindings::FfiSessionList& list) {
  QSet<QString> texts;
  const auto share = [&texts](QString& text) {
    const auto found = texts.constFind(text);
    if (found == texts.cend()) {
      texts.insert(text);
    } else {
      text = *found;
    }
  };
  const auto shareOptional = [&share](std::optional<QString>& text) {
    if (text) share(*text);
  };
  for (bindings::FfiSession& session : list.sessions) {
    share(session.status);
    shareOptional(session.assignedAgentName);
    shareOptional(session.lastMessageAt);
    shareOptional(session.createdAt);
    if (session.customerName && *session.customerName == session.displayName) {
      session.displayName = *session.customerName;
    }
  }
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

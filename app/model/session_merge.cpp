/*
 * Turns each account's session answer into rows and merges the answers into one list, newest
 * first. AccountSessions::of sets aside the sessions an answer names again; mergeSessionLists then
 * moves those an earlier account of the same server already listed to the hidden rows and sorts
 * the rest. accountOf searches shown and hidden rows alike. Queue counts and statistics belong to
 * a server, so they are added once per base URL, in sums that saturate.
 */
#include "model/session_merge.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace varnel::app::model {

int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // Only operands of the same sign can overflow, so the sign of b tells which limit was passed.
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

ListedSession ListedSession::of(bindings::FfiSession&& session) {
  ListedSession listed;
  listed.id = session.id;
  listed.displayName = std::move(session.displayName);
  listed.status = std::move(session.status);
  listed.lastMessage = std::move(session.lastMessage);
  listed.lastMessageAt = std::move(session.lastMessageAt);
  listed.unreadCount = session.unreadCount;
  return listed;
}

bindings::FfiSession ListedSession::record(bindings::FfiSession known) const {
  bindings::FfiSession session = std::move(known);
  session.id = id;
  session.displayName = displayName;
  session.status = status;
  session.lastMessage = lastMessage;
  session.lastMessageAt = lastMessageAt;
  session.unreadCount = unreadCount;
  return session;
}

AccountSessions AccountSessions::of(const QString& accountKey, const QString& baseUrl,
                                    bindings::FfiSessionList&& list) {
  AccountSessions answer{accountKey, baseUrl, {}, {}, list.queueCount};
  answer.rows.reserve(list.sessions.size());
  // Statuses, and the time stamps of one second, repeat across an answer.
  QSet<QString> texts;
  // QString shares its data implicitly: assigning the equal text found in the set lets the row use
  // that buffer and drop its own.
  const auto share = [&texts](QString& text) {
    const auto found = texts.constFind(text);
    if (found == texts.cend()) {
      texts.insert(text);
    } else {
      text = *found;
    }
  };
  QSet<int64_t> ids;
  ids.reserve(list.sessions.size());
  qsizetype order = 0;
  for (bindings::FfiSession& session : list.sessions) {
    // The order counts repeated sessions too: ids 7, 7, 9 give rows with order 0 and 2, and a
    // repeated row with order 1.
    SessionRow row{accountKey, ListedSession::of(std::move(session)), order++};
    share(row.session.status);
    if (row.session.lastMessageAt) share(*row.session.lastMessageAt);
    const qsizetype before = ids.size();
    ids.insert(row.session.id);
    (ids.size() == before ? answer.repeated : answer.rows).append(std::move(row));
  }
  list.sessions = {};
  return answer;
}

MergedSessions mergeSessionLists(const QList<AccountSessions>& answers) {
  MergedSessions merged;
  qsizetype total = 0;
  for (const auto& answer : answers) total += answer.rows.size();
  merged.rows.reserve(total);
  // Servers by index, so the seen set hashes numbers, not URLs; a set only when accounts share
  // a server.
  QList<QString> servers;
  bool sharing = false;
  for (const auto& answer : answers) {
    if (servers.contains(answer.baseUrl)) {
      sharing = true;
    } else {
      servers.append(answer.baseUrl);
    }
  }
  QSet<std::pair<qsizetype, int64_t>> seen;
  if (sharing) seen.reserve(total);
  QList<QString> counted;
  for (const auto& answer : answers) {
    const qsizetype server = servers.indexOf(answer.baseUrl);
    // Assigned before the loop below appends to the same entry; done later, it would overwrite the
    // rows hidden there.
    if (!answer.repeated.isEmpty()) merged.hidden[answer.accountKey] = answer.repeated;
    for (const auto& row : answer.rows) {
      if (sharing) {
        const qsizetype before = seen.size();
        seen.insert(std::make_pair(server, row.session.id));
        // No growth means an earlier row has this id on the same server: that one stays listed,
        // and this one is hidden under its own account.
        if (seen.size() == before) {
          merged.hidden[answer.accountKey].append(row);
          continue;
        }
      }
      merged.rows.append(row);
    }
    if (!counted.contains(answer.baseUrl)) {
      counted.append(answer.baseUrl);
      merged.queueCount = saturatingAdd(merged.queueCount, answer.queueCount);
    }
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
    // Example: 0xD83D, the first half of U+1F600, becomes 0xF83D and 0xFF5E becomes 0xF75E, so the
    // surrogate ranks higher, as its code point does.
    x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
    y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
  }
  return x < y ? -1 : 1;
}

void sortNewestFirst(QList<SessionRow>& rows) {
  // Sorts small pairs instead of whole rows. The views point into the rows' strings, so the rows
  // must stay unchanged until the sort is done.
  std::vector<std::pair<QStringView, qsizetype>> keys;
  keys.reserve(size_t(rows.size()));
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const auto& at = rows.at(i).session.lastMessageAt;
    // A row without a time gets an empty view, which compares below any non-empty text and so
    // sorts last.
    keys.emplace_back(at ? QStringView(*at) : QStringView(), i);
  }
  // Stable, so rows with equal stamps keep the order they came in.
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

std::optional<QString> accountOf(const QList<SessionRow>& rows,
                                 const QHash<QString, QList<SessionRow>>& hidden,
                                 int64_t sessionId) {
  std::optional<QString> first;
  const auto consider = [&](const SessionRow& row) {
    if (row.session.id != sessionId) return;
    // QHash has no fixed iteration order, so the smallest key decides instead of the first match;
    // the result does not depend on the walk.
    if (!first || sessionKey(row.accountKey, sessionId) < sessionKey(*first, sessionId)) {
      first = row.accountKey;
    }
  };
  for (const SessionRow& row : rows) consider(row);
  for (const auto& list : hidden) {
    for (const SessionRow& row : list) consider(row);
  }
  return first;
}

void StatsSum::add(const QString& baseUrl, const bindings::FfiStats& stats) {
  // Set even when the server is already counted: the account did answer, only its figures are in
  // the sum already.
  answered_ = true;
  if (counted_.contains(baseUrl)) return;
  counted_.append(baseUrl);
  sum_.botActive = saturatingAdd(sum_.botActive, stats.botActive);
  sum_.queued = saturatingAdd(sum_.queued, stats.queued);
  sum_.active = saturatingAdd(sum_.active, stats.active);
}

double raisedBackoff(std::optional<double> current) {
  if (!current) return 2;
  // Repeated calls give 2, 4, 8 and then 12, where it stays.
  return std::min(*current * 2, 12.0);
}

}  // namespace varnel::app::model

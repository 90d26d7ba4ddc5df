#include "model/poll_rules.h"

#include <algorithm>
#include <cmath>

#include "model/keys.h"

namespace varnel::app::model {

Millis pollInterval(bool chatOpen, bool inScope, std::optional<double> factor) {
  const Millis base = chatOpen ? Millis(5000) : inScope ? Millis(20000) : Millis(60000);
  const double scaled = static_cast<double>(base.count()) * factor.value_or(1.0);
  return Millis(static_cast<Millis::rep>(std::llround(scaled)));
}

bool anyPolled(const QList<PollCandidate>& candidates) {
  return std::any_of(candidates.begin(), candidates.end(), [](const PollCandidate& candidate) {
    return candidate.state && pollsInstead(*candidate.state);
  });
}

PollPlan planPoll(const QList<PollCandidate>& candidates, Millis now) {
  PollPlan plan;
  for (const PollCandidate& candidate : candidates) {
    if (!candidate.state || !pollsInstead(*candidate.state)) continue;
    const Millis interval = pollInterval(candidate.chatOpen, candidate.inScope, candidate.factor);
    // A last poll later than now means the clock went back: due, or it would wait that long.
    if (candidate.last && *candidate.last <= now && now - *candidate.last < interval) continue;
    plan.due.append(candidate.key);
    if (candidate.chatOpen) plan.conversationPolls.append(candidate.key);
    if (candidate.inScope) plan.listDue = true;
  }
  return plan;
}

SeenMessage seenMessage(const ListedSession& session) {
  return {session.lastMessageAt.value_or(QString()), session.lastMessage.value_or(QString())};
}

bool NotifiedSeen::isNews(const SeenMessage& seen) const {
  if (!any_) return true;
  if (seen.time != time_) return seen.time > time_;
  return !texts_.contains(seen.text.value_or(QString()));
}

void NotifiedSeen::note(const SeenMessage& seen) {
  if (any_ && seen.time < time_) return;
  if (!any_ || seen.time > time_) {
    any_ = true;
    time_ = seen.time;
    texts_.clear();
  }
  const QString text = seen.text.value_or(QString());
  if (!texts_.contains(text)) texts_.append(text);
}

bool NotifiedSeen::coveredBy(const SeenMessage& seen) const {
  if (!any_ || seen.time > time_) return true;
  if (seen.time != time_) return false;
  const QString text = seen.text.value_or(QString());
  return std::all_of(texts_.cbegin(), texts_.cend(),
                     [&text](const QString& noted) { return noted == text; });
}

bool liveMessageNotifies(NotifiedTable& notified, const SessionKey& key, const SeenMessage& seen) {
  NotifiedSeen& known = notified[key];
  if (!known.isNews(seen)) return false;
  known.note(seen);
  return true;
}

int64_t highestMessageId(const QList<bindings::FfiMessage>& messages, int64_t floor) {
  int64_t highest = floor;
  for (const auto& message : messages) highest = std::max(highest, message.id);
  return highest;
}

QString notificationBody(const std::optional<QString>& text) {
  // An attachment alone arrives without text; an empty notification would say nothing.
  if (!text || text->isEmpty()) return QStringLiteral("Neue Nachricht");
  return *text;
}

bool listChangeNotifies(const SeenMessage* before, const SeenMessage& now) {
  if (before == nullptr || now.time.isEmpty()) return false;
  // The last message's text is kept beside its time: two messages within one second share the
  // time, and the second must notify as well.
  const bool textChanged = before->text && now.text && *before->text != *now.text;
  return before->time != now.time || textChanged;
}

LocalNotice listNotice(const SessionRow& row, const QList<bindings::FfiAccount>& accounts) {
  const bindings::FfiAccount* account = nullptr;
  for (const auto& candidate : accounts) {
    if (candidate.key == row.accountKey) {
      account = &candidate;
      break;
    }
  }
  LocalNotice notice;
  notice.title = account != nullptr && !account->label.isEmpty()
                     ? account->label + QStringLiteral(" — ") + row.session.displayName
                     : row.session.displayName;
  notice.body = notificationBody(row.session.lastMessage);
  notice.sessionId = row.session.id;
  notice.serverHost = account != nullptr ? serverHost(account->baseUrl) : QString();
  return notice;
}

QSet<QString> unlistedAccounts(const QList<bindings::FfiAccount>& scoped,
                               const QList<SessionRow>& sessions) {
  QSet<QString> unlisted;
  for (const auto& account : scoped) unlisted.insert(account.key);
  // Rows come account by account: one lookup per run of rows of one account.
  const QString* last = nullptr;
  for (const SessionRow& row : sessions) {
    if (unlisted.isEmpty()) break;
    if (last != nullptr && *last == row.accountKey) continue;
    last = &row.accountKey;
    unlisted.remove(row.accountKey);
  }
  return unlisted;
}

namespace {

const QString kClosed = QStringLiteral("closed");

std::optional<LocalNotice> changeNotice(const SeenMessage* before, const SeenMessage& now,
                                        const SessionKey& key, const SessionRow& row,
                                        NotifiedTable& notified, const OpenConversation& open,
                                        const QList<bindings::FfiAccount>& accounts) {
  // Already notified, or older than what was: a list whose answer was asked for before a
  // newer one can still arrive after it.
  if (const auto known = notified.constFind(key); known != notified.cend() && !known->isNews(now)) {
    return std::nullopt;
  }
  if (before != nullptr && *before != now) notified[key].note(now);
  if (!listChangeNotifies(before, now)) return std::nullopt;
  if (open && open->first == row.accountKey && open->second == row.session.id) {
    return std::nullopt;
  }
  return listNotice(row, accounts);
}

}  // namespace

std::optional<LocalNotice> noticeRow(const SeenMessage* before, const SessionRow& row,
                                     NotifiedTable& notified, const OpenConversation& open,
                                     const QList<bindings::FfiAccount>& accounts) {
  const SeenMessage now = seenMessage(row.session);
  const SessionKey key(row.accountKey, row.session.id);
  std::optional<LocalNotice> notice = changeNotice(before, now, key, row, notified, open, accounts);
  if (row.session.status == kClosed) {
    if (const auto known = notified.find(key); known != notified.end() && known->coveredBy(now)) {
      notified.erase(known);
    }
  }
  return notice;
}

QList<LocalNotice> noticeList(SeenTable& seen, NotifiedTable& notified,
                              const QList<SessionRow>& sessions, const OpenConversation& open,
                              const QList<bindings::FfiAccount>& accounts,
                              const QSet<QString>& unlisted) {
  QList<LocalNotice> notices;
  SeenTable next;
  next.reserve(sessions.size());
  if (!unlisted.isEmpty()) {
    const QStringList kept = unlisted.values();  // a few accounts: compared, not hashed
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
      if (kept.contains(it.key().account)) next.insert(it.key(), it.value());
    }
  }
  for (const SessionRow& row : sessions) {
    const SessionKey key(row.accountKey, row.session.id);
    const auto found = seen.constFind(key);
    if (auto notice =
            noticeRow(found == seen.cend() ? nullptr : &*found, row, notified, open, accounts)) {
      notices.append(std::move(*notice));
    }
    next.insert(key, seenMessage(row.session));
  }
  seen = std::move(next);
  return notices;
}

}  // namespace varnel::app::model

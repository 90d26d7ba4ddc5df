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

QString seenEntry(const std::optional<QString>& time, const std::optional<QString>& text) {
  return time.value_or(QString()) + kSeenTextMark + text.value_or(QString());
}

QString seenTime(const QString& seen) {
  const qsizetype mark = seen.indexOf(kSeenTextMark);
  return mark < 0 ? seen : seen.left(mark);
}

namespace {

QString seenText(const QString& seen) {
  const qsizetype mark = seen.indexOf(kSeenTextMark);
  return mark < 0 ? QString() : seen.mid(mark + 1);
}

}  // namespace

bool NotifiedSeen::isNews(const QString& entry) const {
  if (!any_) return true;
  const QString time = seenTime(entry);
  if (time != time_) return time > time_;
  return !texts_.contains(seenText(entry));
}

void NotifiedSeen::note(const QString& entry) {
  const QString time = seenTime(entry);
  if (any_ && time < time_) return;
  if (!any_ || time > time_) {
    any_ = true;
    time_ = time;
    texts_.clear();
  }
  texts_.insert(seenText(entry));
}

QString accountOfSessionKey(const QString& sessionKey) {
  const qsizetype hash = sessionKey.lastIndexOf(QLatin1Char('#'));
  return hash < 0 ? QString() : sessionKey.left(hash);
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

ListPollOutcome listPollNotices(const QMap<QString, QString>& previous,
                                const QList<SessionRow>& sessions, const OpenConversation& open,
                                const QList<bindings::FfiAccount>& accounts,
                                const QSet<QString>& unlisted) {
  ListPollOutcome outcome;
  for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
    if (unlisted.contains(accountOfSessionKey(it.key()))) outcome.seen.insert(it.key(), it.value());
  }
  for (const auto& [accountKey, session] : sessions) {
    const QString key = sessionKey(accountKey, session.id);
    const QString time = session.lastMessageAt.value_or(QString());
    // The last message's text is kept beside its time: two messages within one second share
    // the time, and the second must notify as well.
    const QString text = session.lastMessage.value_or(QString());
    outcome.seen.insert(key, seenEntry(session.lastMessageAt, session.lastMessage));

    const auto before = previous.constFind(key);
    if (before == previous.constEnd() || time.isEmpty()) continue;
    const qsizetype mark = before->indexOf(kSeenTextMark);
    const QString timeBefore = mark < 0 ? *before : before->left(mark);
    const bool textChanged = mark >= 0 && before->mid(mark + 1) != text;
    if (timeBefore == time && !textChanged) continue;
    if (open && open->first == accountKey && open->second == session.id) continue;

    const bindings::FfiAccount* account = nullptr;
    for (const auto& candidate : accounts) {
      if (candidate.key == accountKey) {
        account = &candidate;
        break;
      }
    }
    LocalNotice notice;
    notice.title = account != nullptr && !account->label.isEmpty()
                       ? account->label + QStringLiteral(" — ") + session.displayName
                       : session.displayName;
    notice.body = notificationBody(session.lastMessage);
    notice.sessionId = session.id;
    notice.serverHost = account != nullptr ? serverHost(account->baseUrl) : QString();
    outcome.notices.append(notice);
  }
  return outcome;
}

}  // namespace varnel::app::model

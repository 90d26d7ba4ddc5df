// The notice rules over text keys and entries ("account#id" -> "time\x1Ftext"): how the rule
// tables write what a list showed before and what it leaves.
#pragma once

#include <QMap>
#include <QSet>
#include <QString>

#include "model/notice_table.h"

namespace varnel::app::model {

// Separates an entry's last-message time from the last message's text.
inline constexpr QChar kSeenTextMark{0x1F};

// An entry's text form: the time, kSeenTextMark and the text (the time alone without one).
inline QString seenEntry(const SeenMessage& seen) {
  return seen.text ? seen.time + kSeenTextMark + *seen.text : seen.time;
}
inline QString seenEntry(const std::optional<QString>& time, const std::optional<QString>& text) {
  return time.value_or(QString()) + kSeenTextMark + text.value_or(QString());
}
inline SeenMessage parseSeenEntry(const QString& entry) {
  const qsizetype mark = entry.indexOf(kSeenTextMark);
  if (mark < 0) return {entry, std::nullopt};
  return {entry.left(mark), entry.mid(mark + 1)};
}
// The time part of an entry's text form.
inline QString seenTime(const QString& entry) {
  return parseSeenEntry(entry).time;
}

struct ListPollOutcome {
  // session key -> seen entry in its text form
  QMap<QString, QString> seen;
  QList<LocalNotice> notices;
};

// noticeList over text keys and entries, with nothing notified before: compares a list poll's
// sessions with what the previous poll saw (every account may raise notices).
inline ListPollOutcome listPollNotices(const QMap<QString, QString>& previous,
                                       const QList<SessionRow>& sessions,
                                       const OpenConversation& open,
                                       const QList<bindings::FfiAccount>& accounts,
                                       const QSet<QString>& unlisted = {}) {
  SeenTable seen;
  seen.reserve(previous.size());
  for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
    seen.insert(SessionKey(it.key()), parseSeenEntry(it.value()));
  }
  NoticeTable table;
  ListNoticeContext context{open, accounts, unlisted, {}, {}};
  for (const SessionRow& row : sessions) {
    if (!context.raising.contains(row.accountKey)) context.raising.append(row.accountKey);
  }
  ListPollOutcome outcome;
  outcome.notices = noticeList(seen, table, sessions, context);
  for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
    outcome.seen.insert(it.key().text(), seenEntry(it.value()));
  }
  return outcome;
}

}  // namespace varnel::app::model

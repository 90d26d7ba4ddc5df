// The rules of polling: tick, due intervals, backoff, new messages and list-poll notifications.
// Pure; any thread.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>

#include "bindings/records.h"
#include "model/clock.h"
#include "model/keys.h"
#include "model/link_state.h"
#include "model/session_merge.h"

namespace varnel::app::model {

// The polling loop wakes this long after it starts and after each tick.
inline constexpr Millis kPollTick{2500};

// ---- Due accounts of one tick ----

// What a tick knows of one signed-in account.
struct PollCandidate {
  QString key;
  std::optional<LinkState> state;  // none: no link
  bool inScope = false;            // the display scope is all accounts or this one
  bool chatOpen = false;           // the open conversation belongs to it
  std::optional<double> factor;    // backoff; none counts as 1
  std::optional<Millis> last;      // when it was last found due; none: never
};

struct PollPlan {
  QList<QString> due;                // in candidate order: their last-poll time becomes now
  QList<QString> conversationPolls;  // due accounts with the open conversation
  bool listDue = false;              // a due account is in the display scope
};

// Base interval: 5 s with the chat open, else 20 s in scope, else 60 s; times the factor.
Millis pollInterval(bool chatOpen, bool inScope, std::optional<double> factor);
// Whether any candidate is polled instead of live (the loop ends when none is).
bool anyPolled(const QList<PollCandidate>& candidates);
// The accounts a tick at `now` polls, among those whose state polls instead of live.
PollPlan planPoll(const QList<PollCandidate>& candidates, Millis now);

// The factor after a failure is raisedBackoff of session_merge.h, shared with the list load.

// ---- Conversation polls ----

// The highest message id among `messages`, at least `floor`.
int64_t highestMessageId(const QList<bindings::FfiMessage>& messages, int64_t floor = 0);

// ---- Notifications ----

// Body of a message notification: the text, or "Neue Nachricht" when there is none.
QString notificationBody(const std::optional<QString>& text);

struct LocalNotice {
  QString title;
  QString body;
  int64_t sessionId = 0;
  QString serverHost;

  bool operator==(const LocalNotice&) const = default;
};

// The open conversation: (account key, session id).
using OpenConversation = std::optional<std::pair<QString, int64_t>>;

// What a list showed of a session's last message: its time ("" when none) and its text (none
// only for an entry written without one).
struct SeenMessage {
  QString time;
  std::optional<QString> text;

  bool operator==(const SeenMessage&) const = default;
};

// A listed session's last message: its time and text, "" for either when absent.
SeenMessage seenMessage(const ListedSession& session);

// What was notified of one session's messages, live or from a list: the latest time notified and
// every text notified with it (the messages of one second share their time stamp, and each way
// may learn them in another order). Times compare as the server writes them, ISO 8601 in one
// zone.
class NotifiedSeen {
 public:
  // Whether `seen` tells of a message not notified yet: a later time, or the latest time with a
  // text not notified yet. Anything is news while nothing was notified.
  bool isNews(const SeenMessage& seen) const;
  // Records `seen` as notified; an older one changes nothing.
  void note(const SeenMessage& seen);
  // Whether what was notified says nothing beyond `seen`: no later time, and at its time no
  // other text.
  bool coveredBy(const SeenMessage& seen) const;

 private:
  bool any_ = false;
  QString time_;
  QStringList texts_;  // without repeats; nearly always one
};

// Per listed session: what the last published list showed, and what was notified.
using SeenTable = QHash<SessionKey, SeenMessage>;
using NotifiedTable = QHash<SessionKey, NotifiedSeen>;

// Whether a listed session notifies for its last message: the previous list showed it
// (`before`, null when not), its time now is not empty, and its time or its text changed.
bool listChangeNotifies(const SeenMessage* before, const SeenMessage& now);
// The notice of a listed session: title "label — name" (the name alone without a label or
// account), body the last message, host from the account.
LocalNotice listNotice(const SessionRow& row, const QList<bindings::FfiAccount>& accounts);
// The accounts of `scoped` without a row in `sessions`: their list failed, or is empty.
QSet<QString> unlistedAccounts(const QList<bindings::FfiAccount>& scoped,
                               const QList<SessionRow>& sessions);

// A live customer message of a session: whether it notifies (what `notified` holds of the
// session does not have it yet); records it when it does.
bool liveMessageNotifies(NotifiedTable& notified, const SessionKey& key, const SeenMessage& seen);

// One listed session of a published list: its notice, when it raises one, given what the
// previous list showed of it (`before`, null when it did not list it), and what it leaves in
// `notified` (see noticeList). A closed session takes no message before its next one, which is
// news anyway: its entry goes once the list shows all it holds.
std::optional<LocalNotice> noticeRow(const SeenMessage* before, const SessionRow& row,
                                     NotifiedTable& notified, const OpenConversation& open,
                                     const QList<bindings::FfiAccount>& accounts);

// One published list, in one pass over its rows: the notices it raises, in list order, and what
// it leaves in `seen` and `notified`. A session notifies when listChangeNotifies holds, it is not
// the open conversation, and `notified` does not hold that message already (notified live, or
// by a list answered after this one was asked for). Each changed message is recorded in
// `notified`. `seen` becomes what this list shows, plus what it held of the `unlisted` accounts,
// so what changes while an account's list fails notifies once it loads again; sessions that
// left the list are forgotten.
QList<LocalNotice> noticeList(SeenTable& seen, NotifiedTable& notified,
                              const QList<SessionRow>& sessions, const OpenConversation& open,
                              const QList<bindings::FfiAccount>& accounts,
                              const QSet<QString>& unlisted);

}  // namespace varnel::app::model

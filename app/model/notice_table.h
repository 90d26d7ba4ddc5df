// The notices of new messages: what a list or a live link learnt of each session's messages, which
// of them to notify, and the table that remembers it, bounded by what the lists show. Pure; any
// thread.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "bindings/records.h"
#include "model/keys.h"
#include "model/session_merge.h"

namespace varnel::app::model {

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

// What was learnt of one session's messages, live or from a list: the latest time learnt and
// every text learnt with it (the messages of one second share their time stamp, and each way
// may learn them in another order). Times compare as the server writes them, ISO 8601 in one
// zone.
class NotifiedSeen {
 public:
  // Whether `seen` tells of a message not learnt yet: a later time, or the latest time with a
  // text not learnt yet. Anything is news while nothing was learnt.
  bool isNews(const SeenMessage& seen) const;
  // Records `seen` as learnt; an older one changes nothing.
  void note(const SeenMessage& seen);
  // Whether what was learnt says nothing beyond `seen`: no later time, and at its time no
  // other text.
  bool coveredBy(const SeenMessage& seen) const;
  bool empty() const { return !any_; }

 private:
  bool any_ = false;
  QString time_;
  QStringList texts_;  // without repeats; nearly always one
};

// Per listed session: what the last published list showed.
using SeenTable = QHash<SessionKey, SeenMessage>;

// Whether a list answer may raise notices. An answer asked for because of a live event only
// holds what changed: the link announces each message itself, with its sender.
enum class ListNotices { raise, hold };

// One live message of a session.
struct LiveMessage {
  SessionKey key;
  SeenMessage seen;           // its time and text
  bool fromCustomer = false;  // sender "customer"
  bool open = false;          // of the open conversation
  bool listed = false;        // the published list shows its session
};

// One session of a list answer against the list published before it.
struct ListedMessage {
  SessionKey key;
  const SeenMessage* before = nullptr;  // what that list showed; null when it did not list it
  SeenMessage now;
  bool closed = false;
  bool open = false;  // the open conversation
};

// The notices table: per session, the messages learnt (notified, or known to need no notice) and
// what a list that raised nothing showed changed (held). A message is notified once, whichever
// way it comes first: a customer's live message, or a changed last message a list shows when it
// may raise notices.
//
// Entries of the sessions the published list shows are kept while it shows them. The others
// (sessions that left the list, closed sessions whose entry holds nothing beyond what the list
// shows, live messages of sessions no list shows) are kept per account, the `keptPerAccount` last
// touched; an older one goes. A repeated live message of such a session is not notified again
// while its entry is kept.
class NoticeTable {
 public:
  static constexpr qsizetype kKeptPerAccount = 64;
  explicit NoticeTable(qsizetype keptPerAccount = kKeptPerAccount)
      : keptPerAccount_(keptPerAccount) {}

  // Every live message is learnt, whoever sent it: a list that shows it later does not notify
  // it. True when it notifies: a customer's message, not of the open conversation, not learnt
  // before.
  bool live(const LiveMessage& message);

  // One listed session of a list answer. Raising: a changed last message not learnt yet, or one
  // held, notifies unless the session was not listed before, its time is empty or it is the
  // open conversation; either way it is learnt. Holding: a changed message not learnt yet is
  // held (a later live message of it, or the next answer of that account that raises, takes
  // it); nothing notifies. True when it notifies.
  bool listed(const ListedMessage& row, ListNotices notices);

  // The session left the published list.
  void leave(const SessionKey& key);
  // The entries of listed sessions for which `shown` is false leave the list.
  void keepListed(const std::function<bool(const SessionKey&)>& shown);
  // A signed-out account leaves nothing behind.
  void dropAccount(const QString& account);

  qsizetype size() const;
  qsizetype listedCount() const { return listed_.size(); }
  // Whether a listed session of the account holds a message.
  bool holds(const QString& account) const;
  // Whether the table has an entry of the session, and whether it is among the listed ones.
  bool contains(const SessionKey& key) const;
  bool containsListed(const SessionKey& key) const { return listed_.contains(key); }

 private:
  struct Entry {
    NotifiedSeen learnt;
    std::optional<SeenMessage> held;
    bool empty() const { return learnt.empty() && !held; }
  };
  struct Unlisted {
    int64_t id = 0;
    Entry entry;
  };

  // The account's unlisted entry of `id`, or -1.
  qsizetype unlistedAt(const QString& account, int64_t id) const;
  // Keeps `entry` as the account's latest unlisted one (its held message dropped).
  void keepUnlisted(const SessionKey& key, Entry entry);
  // The listed entry of `key`, taken from the unlisted ones or made.
  Entry& listedEntry(const SessionKey& key);

  qsizetype keptPerAccount_;
  QHash<SessionKey, Entry> listed_;
  QHash<QString, QList<Unlisted>> unlisted_;  // per account, the latest touched last
};

// Whether a listed session notifies for its last message: the previous list showed it
// (`before`, null when not), its time now is not empty, and its time or its text changed.
bool listChangeNotifies(const SeenMessage* before, const SeenMessage& now);
// The notice of a listed session: title "label — name" (the name alone without a label or
// account), body the last message, host from the account.
LocalNotice listNotice(const SessionRow& row, const QList<bindings::FfiAccount>& accounts);
// The accounts of `scoped` without a row in `sessions`: their list failed, or is empty.
QSet<QString> unlistedAccounts(const QList<bindings::FfiAccount>& scoped,
                               const QList<SessionRow>& sessions);

// One listed session of a list answer: its notice, when it raises one, given what the previous
// list showed of it (`before`, null when it did not list it); see NoticeTable::listed.
std::optional<LocalNotice> noticeRow(const SeenMessage* before, const SessionRow& row,
                                     NoticeTable& table, const OpenConversation& open,
                                     const QList<bindings::FfiAccount>& accounts,
                                     ListNotices notices);

// What a published list is compared with and who may raise notices in it.
struct ListNoticeContext {
  OpenConversation open;
  QList<bindings::FfiAccount> accounts;  // the stored accounts, for the notices' titles
  QSet<QString> unlisted;                // accounts of the scope that listed nothing
  QStringList raising;                   // accounts whose new answer may raise notices
  // Sessions listed under another account of their server (not among the rows); none: no such.
  std::function<bool(const SessionKey&)> hidden;
};

// One published list, in one pass over its rows: the notices it raises, in list order, and what
// it leaves in `seen` and `table`. The rows of the `raising` accounts raise, the others hold
// (an account without a new answer shows what it showed). `seen` becomes what this list shows,
// plus what it held of the `unlisted` accounts, so what changes while an account's list fails
// notifies once it loads again; sessions that left the list are forgotten, and their entries in
// `table` leave the listed ones.
QList<LocalNotice> noticeList(SeenTable& seen, NoticeTable& table,
                              const QList<SessionRow>& sessions, const ListNoticeContext& context);

}  // namespace varnel::app::model

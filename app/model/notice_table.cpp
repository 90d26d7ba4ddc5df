/*
 * Decides which messages become notifications, so that a message brought by both a live link and a
 * session list is not raised twice while its entry is kept. noticeList walks a published list and
 * passes each row through noticeRow to NoticeTable::listed, while NoticeTable::live takes single
 * messages; both consult and update the same NotifiedSeen of the session. Entries move between the
 * listed table and a bounded queue per account as sessions leave and return. The caller keeps the
 * SeenTable from one list to the next, because a change shows only against what the previous list
 * left there.
 */
#include "model/notice_table.h"

#include <algorithm>

namespace varnel::app::model {

namespace {

const QString kClosed = QStringLiteral("closed");

// Account keys of one account share their text: compared by address first.
bool sameText(const QString& a, const QString& b) {
  // Equal address and size prove equal text without reading it. Texts stored apart still compare
  // by content, so the shortcut only saves time.
  return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

}  // namespace

QString notificationBody(const std::optional<QString>& text) {
  // An attachment alone arrives without text; an empty notification would say nothing.
  if (!text || text->isEmpty()) return QStringLiteral("Neue Nachricht");
  return *text;
}

SeenMessage seenMessage(const ListedSession& session) {
  // An absent text becomes "" instead of staying unset: listChangeNotifies ignores unset texts, so
  // this lets it see a change from no text to some text.
  return {session.lastMessageAt.value_or(QString()), session.lastMessage.value_or(QString())};
}

// ---- What was learnt of one session ----

bool NotifiedSeen::isNews(const SeenMessage& seen) const {
  if (!any_) return true;
  // Times compare as strings. With "a" learnt at 10:00:05, a message of 10:00:04 is old whatever
  // its text, and "b" at 10:00:05 is still news.
  if (seen.time != time_) return seen.time > time_;
  return !texts_.contains(seen.text.value_or(QString()));
}

void NotifiedSeen::note(const SeenMessage& seen) {
  if (any_ && seen.time < time_) return;
  if (!any_ || seen.time > time_) {
    any_ = true;
    time_ = seen.time;
    // Texts belong to the latest time only; the earlier ones can go because isNews rejects an
    // earlier time before it looks at texts.
    texts_.clear();
  }
  const QString text = seen.text.value_or(QString());
  if (!texts_.contains(text)) texts_.append(text);
}

bool NotifiedSeen::coveredBy(const SeenMessage& seen) const {
  if (!any_ || seen.time > time_) return true;
  if (seen.time != time_) return false;
  const QString text = seen.text.value_or(QString());
  // With "a" and "b" learnt at one time, a list showing "b" does not cover them: it says nothing
  // of "a", which a repeated live message could bring again.
  return std::all_of(texts_.cbegin(), texts_.cend(),
                     [&text](const QString& noted) { return noted == text; });
}

// ---- The table ----

bool NoticeTable::live(const LiveMessage& message) {
  const auto learn = [&message](Entry& entry) {
    // Asked before note, after which the same message would no longer be news.
    const bool news = entry.learnt.isNews(message.seen);
    entry.learnt.note(message.seen);
    // The list showed this message (or an older one) before the link brought it.
    if (entry.held && !entry.learnt.isNews(*entry.held)) entry.held.reset();
    return news && message.fromCustomer && !message.open;
  };
  if (const auto found = listed_.find(message.key); found != listed_.end()) {
    return learn(*found);
  }
  // Looked up even when the message is marked as listed, since a closed session on the list may
  // have its entry here. A fresh entry would forget what was learnt and notify again.
  const qsizetype at = unlistedAt(message.key.account, message.key.id);
  if (at < 0 && message.listed) return learn(listed_[message.key]);
  Entry entry;
  if (at >= 0) entry = unlisted_[message.key.account].takeAt(at).entry;
  const bool notifies = learn(entry);
  // The entry goes back at the end of the account's queue, so a session with live traffic outlasts
  // quiet ones.
  keepUnlisted(message.key, std::move(entry));
  return notifies;
}

bool NoticeTable::listed(const ListedMessage& row, ListNotices notices) {
  // A session the previous list did not show counts as unchanged, so a first list makes no entries
  // and raises nothing.
  const bool changed = row.before != nullptr && *row.before != row.now;
  if (const auto found = listed_.find(row.key);
      !changed && (found == listed_.end() || !found->held)) {
    // The list shows what it showed. A closed session takes no message before its next one,
    // which is news anyway: its entry need not stay with the listed ones.
    if (found != listed_.end() && row.closed && found->learnt.coveredBy(row.now)) {
      Entry entry = std::move(*found);
      listed_.erase(found);
      keepUnlisted(row.key, std::move(entry));
    }
    return false;
  }

  // May bring an entry back from the unlisted ones, so a returning session is judged by what was
  // learnt before it left.
  Entry& entry = listedEntry(row.key);
  const bool news = entry.learnt.isNews(row.now);
  const bool shows = listChangeNotifies(row.before, row.now);
  bool notifies = false;
  if (notices == ListNotices::hold) {
    if (changed) {
      // A newer change replaces the held one, and a change already learnt live clears it: the held
      // message is the one still waiting for a notice.
      entry.held = news && shows ? std::optional(row.now) : std::nullopt;
    }
  } else {
    // A held message is news the list showed before, without raising it.
    notifies = news && !row.open &&
               (shows || (entry.held && row.before != nullptr && !row.now.time.isEmpty()));
    // Learnt even when no notice results, as for the open conversation; otherwise the same message
    // could notify after that conversation is closed.
    entry.learnt.note(row.now);
    entry.held.reset();
  }
  if (entry.empty()) {
    listed_.remove(row.key);
  } else if (row.closed && !entry.held && entry.learnt.coveredBy(row.now)) {
    // Moved out first, because `entry` refers into listed_ and is gone after the remove.
    Entry closed = std::move(entry);
    listed_.remove(row.key);
    keepUnlisted(row.key, std::move(closed));
  }
  return notifies;
}

void NoticeTable::leave(const SessionKey& key) {
  const auto found = listed_.find(key);
  if (found == listed_.end()) return;
  Entry entry = std::move(*found);
  listed_.erase(found);
  keepUnlisted(key, std::move(entry));
}

void NoticeTable::keepListed(const std::function<bool(const SessionKey&)>& shown) {
  // Collected first, since leave erases from listed_ and must not do so while it is being
  // iterated.
  QList<SessionKey> gone;
  for (auto it = listed_.cbegin(); it != listed_.cend(); ++it) {
    if (!shown(it.key())) gone.append(it.key());
  }
  for (const SessionKey& key : std::as_const(gone)) leave(key);
}

void NoticeTable::dropAccount(const QString& account) {
  listed_.removeIf([&account](const auto& entry) { return entry.key().account == account; });
  unlisted_.remove(account);
}

qsizetype NoticeTable::size() const {
  qsizetype count = listed_.size();
  for (const auto& kept : unlisted_) count += kept.size();
  return count;
}

bool NoticeTable::holds(const QString& account) const {
  return std::any_of(listed_.keyValueBegin(), listed_.keyValueEnd(), [&account](const auto& entry) {
    return entry.second.held && entry.first.account == account;
  });
}

bool NoticeTable::contains(const SessionKey& key) const {
  return listed_.contains(key) || unlistedAt(key.account, key.id) >= 0;
}

qsizetype NoticeTable::unlistedAt(const QString& account, int64_t id) const {
  const auto kept = unlisted_.constFind(account);
  if (kept == unlisted_.cend()) return -1;
  for (qsizetype i = 0; i < kept->size(); ++i) {
    if (kept->at(i).id == id) return i;
  }
  return -1;
}

void NoticeTable::keepUnlisted(const SessionKey& key, Entry entry) {
  // What a list held comes back with the session's next list, if it is listed again.
  entry.held.reset();
  QList<Unlisted>& kept = unlisted_[key.account];
  // Removing the old place before appending keeps one entry per session and makes the order that
  // of last touch, which decides what is dropped first.
  if (const qsizetype at = unlistedAt(key.account, key.id); at >= 0) kept.removeAt(at);
  if (!entry.empty()) kept.append({key.id, std::move(entry)});
  while (kept.size() > keptPerAccount_) kept.removeFirst();
  if (kept.isEmpty()) unlisted_.remove(key.account);
}

NoticeTable::Entry& NoticeTable::listedEntry(const SessionKey& key) {
  if (const auto found = listed_.find(key); found != listed_.end()) return *found;
  Entry entry;
  if (const qsizetype at = unlistedAt(key.account, key.id); at >= 0) {
    QList<Unlisted>& kept = unlisted_[key.account];
    entry = kept.takeAt(at).entry;
    // An account without entries keeps no empty list behind, as in keepUnlisted.
    if (kept.isEmpty()) unlisted_.remove(key.account);
  }
  return listed_.insert(key, std::move(entry)).value();
}

// ---- Lists ----

bool listChangeNotifies(const SeenMessage* before, const SeenMessage& now) {
  if (before == nullptr || now.time.isEmpty()) return false;
  // The last message's text is kept beside its time: two messages within one second share the
  // time, and the second must notify as well.
  const bool textChanged = before->text && now.text && *before->text != *now.text;
  // "ok" at 10:00:05 followed by "thanks" at 10:00:05 notifies through the text; the same text at
  // 10:00:06 notifies through the time.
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
  // Starts with every scoped account and strikes out those that have a row: scope A and B with
  // rows only of A leaves B.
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

std::optional<LocalNotice> noticeRow(const SeenMessage* before, const SessionRow& row,
                                     NoticeTable& table, const OpenConversation& open,
                                     const QList<bindings::FfiAccount>& accounts,
                                     ListNotices notices) {
  ListedMessage listed;
  listed.key = SessionKey(row.accountKey, row.session.id);
  listed.before = before;
  listed.now = seenMessage(row.session);
  listed.closed = row.session.status == kClosed;
  listed.open = open && open->first == row.accountKey && open->second == row.session.id;
  if (!table.listed(listed, notices)) return std::nullopt;
  return listNotice(row, accounts);
}

QList<LocalNotice> noticeList(SeenTable& seen, NoticeTable& table,
                              const QList<SessionRow>& sessions, const ListNoticeContext& context) {
  QList<LocalNotice> notices;
  // Built beside `seen`, which must stay untouched during the loop: each row's `before` points
  // into it.
  SeenTable next;
  next.reserve(sessions.size());
  if (!context.unlisted.isEmpty()) {
    const QStringList kept = context.unlisted.values();  // a few accounts: compared, not hashed
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
      // Carried over so the account's next successful list is compared with its last one, not
      // taken for a first list that raises nothing.
      if (kept.contains(it.key().account)) next.insert(it.key(), it.value());
    }
  }
  // Rows of one account share its key's text: the last answer is reused while it matches.
  const QString* lastAccount = nullptr;
  ListNotices mode = ListNotices::hold;
  for (const SessionRow& row : sessions) {
    if (lastAccount == nullptr || !sameText(*lastAccount, row.accountKey)) {
      lastAccount = &row.accountKey;
      mode = std::any_of(context.raising.cbegin(), context.raising.cend(),
                         [&row](const QString& key) { return sameText(key, row.accountKey); })
                 ? ListNotices::raise
                 : ListNotices::hold;
    }
    const SessionKey key(row.accountKey, row.session.id);
    const auto found = seen.constFind(key);
    if (auto notice = noticeRow(found == seen.cend() ? nullptr : &*found, row, table, context.open,
                                context.accounts, mode)) {
      notices.append(std::move(*notice));
    }
    next.insert(key, seenMessage(row.session));
  }
  // Must precede keepListed, whose test reads the new `seen`. Sessions carried over for unlisted
  // accounts are in it too, so their entries, held messages included, stay listed.
  seen = std::move(next);
  table.keepListed([&seen, &context](const SessionKey& key) {
    return seen.contains(key) || (context.hidden && context.hidden(key));
  });
  return notices;
}

}  // namespace varnel::app::model

// Publishing the session list: the accounts' new answers put into the list in place when only a
// few of their sessions changed, else the list merged and sorted anew; the notices of what
// changed. Main thread throughout.
#include <algorithm>

#include "common/main_thread.h"
#include "model/heap_release.h"
#include "model/session_model_p.h"

namespace varnel::app::model {

// What one account of the scope brings to the list being published.
struct ListContribution {
  bindings::FfiAccount account;
  std::shared_ptr<ListRun> run;    // its new answer; none: what it brought before stays
  const ListPart* kept = nullptr;  // what it brought before, while that is still current
  bool known = false;              // the list has a part of it, current or not
};

namespace {

// Beyond this many changed sessions of one answer, merging anew costs less than moving rows.
constexpr qsizetype kMostPlaced = 16;
// Lists from this many sessions on leave many freed blocks in the heap.
constexpr qsizetype kLargeList = 2000;

// The account's answer as the list holds it.
AccountSessions keptAnswer(const PublishedList& list, const QString& accountKey,
                           const ListPart& part) {
  AccountSessions answer{accountKey, part.baseUrl, {}, {}, part.queueCount};
  const QList<SessionRow> hidden = list.hidden.value(accountKey);
  QList<SessionRow> rows = answerRows(list.rows, hidden, accountKey);
  if (hidden.isEmpty()) {
    answer.rows = std::move(rows);
    return answer;
  }
  // Hidden rows another account listed go back among the rows; a session the answer named
  // twice stays apart.
  QSet<int64_t> ids;
  for (SessionRow& row : rows) {
    const qsizetype before = ids.size();
    ids.insert(row.session.id);
    (ids.size() == before ? answer.repeated : answer.rows).append(std::move(row));
  }
  return answer;
}

// The account's rows that its new answer no longer lists leave the listed sessions of the
// notices table. `rows` is the list before the answer goes in.
void leaveGoneRows(NoticeTable& notices, const QList<SessionRow>& rows, const QString& accountKey,
                   const AnswerChanges& changes) {
  const std::vector<qsizetype>& moved = changes.moved;
  if (notices.listedCount() == 0 ||
      std::none_of(moved.cbegin(), moved.cend(), [](qsizetype to) { return to < 0; })) {
    return;
  }
  for (const SessionRow& row : rows) {
    if (row.accountKey != accountKey) continue;
    if (row.order >= 0 && row.order < qsizetype(moved.size()) && moved[size_t(row.order)] >= 0) {
      continue;
    }
    notices.leave(SessionKey(row.accountKey, row.session.id));
  }
}

// Whether an account's contribution may raise notices: it brings a new answer that may.
bool raises(const ListContribution& contribution) {
  return contribution.run && contribution.run->notices == ListNotices::raise;
}

}  // namespace

// Every account of `scope` with its last answer of the current list type, without accounts
// cleared or signed in anew since it came.
void SessionModel::publishList(const QList<bindings::FfiAccount>& scope) {
  VARNEL_ASSERT_MAIN_THREAD();
  PublishedList& list = d->published;
  const auto current = [this](const QString& key, const QString& listType, quint64 generation) {
    return listType == d->listType && generation == d->generation(key) && d->clientOf(key);
  };
  QStringList keys;
  QList<ListContribution> contributions;
  for (const auto& account : scope) {
    keys.append(account.key);
    ListContribution contribution{account, d->listRuns.take(account.key)};
    const ListRun* run = contribution.run.get();
    if (run != nullptr && !current(account.key, run->listType, run->generation)) {
      contribution.run.reset();
    }
    const auto part = list.parts.constFind(account.key);
    contribution.known = part != list.parts.cend();
    if (contribution.known && current(account.key, part->listType, part->generation)) {
      contribution.kept = &*part;
    }
    contributions.append(std::move(contribution));
  }
  // Answers of accounts outside the scope: its next change loads them anew.
  d->listRuns.clear();

  const QList<LocalNotice> notices =
      canPlace(contributions, keys) ? placeAnswers(contributions) : mergeList(contributions);
  list.scope = keys;
  list.listType = d->listType;

  int64_t queue = 0;
  QStringList counted;
  for (const QString& key : std::as_const(keys)) {
    const auto part = list.parts.constFind(key);
    if (part == list.parts.cend() || !part->ok || counted.contains(part->baseUrl)) continue;
    counted.append(part->baseUrl);
    queue = saturatingAdd(queue, part->queueCount);
  }
  d->set(d->queueCount, queue, &SessionModel::queueCountChanged);
  if (d->env.push == nullptr) return;
  for (const LocalNotice& notice : notices) {
    d->env.push->postLocal(notice.title, notice.body, notice.sessionId, notice.serverHost);
  }
}

// Whether the new answers can go into the list in place: the list is the one published last,
// for the same scope and list type, every account's part is still current, no two accounts
// share a server, and each new answer changed a few sessions of a listed account, keeping the
// order of the others. An answer that may raise the messages a list held goes through all rows.
bool SessionModel::canPlace(const QList<ListContribution>& contributions,
                            const QStringList& scope) const {
  const PublishedList& list = d->published;
  if (list.listType != d->listType || list.scope != scope || !list.hidden.isEmpty()) return false;
  const QList<SessionRow>& shown = d->sessionsModel->items();
  if (list.rows.isEmpty() || shown.constData() != list.rows.constData() ||
      shown.size() != list.rows.size() || d->sessions.constData() != list.rows.constData()) {
    return false;
  }
  QStringList servers;
  for (const ListContribution& contribution : contributions) {
    if (servers.contains(contribution.account.baseUrl)) return false;
    servers.append(contribution.account.baseUrl);
    if (contribution.known && contribution.kept == nullptr) return false;
    if (!contribution.run) continue;
    const ListPart* kept = contribution.kept;
    const ListRun& run = *contribution.run;
    if (kept == nullptr || !kept->ok || kept->count == 0) return false;
    if (raises(contribution) && d->notices.holds(contribution.account.key)) return false;
    if (!run.answer || run.answer->rows.isEmpty() || !run.answer->repeated.isEmpty()) return false;
    if (!run.changes || run.baseVersion != kept->version || !run.changes->orderKept ||
        run.changes->changed.size() > kMostPlaced) {
      return false;
    }
  }
  return true;
}

// The list model's rows change in place; the notices come from the changed rows alone (the
// others show what they showed).
QList<LocalNotice> SessionModel::placeAnswers(const QList<ListContribution>& contributions) {
  PublishedList& list = d->published;
  // Nobody else may hold the rows while they change: that would copy them all.
  d->sessions = QList<SessionRow>();
  list.rows = QList<SessionRow>();
  QList<ChangedRow> changed;
  QStringList raising;
  bool placed = false;
  for (const ListContribution& contribution : contributions) {
    if (!contribution.run) continue;
    if (raises(contribution)) raising.append(contribution.account.key);
    ListPart& part = list.parts[contribution.account.key];
    AccountSessions& answer = *contribution.run->answer;
    const AnswerChanges& changes = *contribution.run->changes;
    part.queueCount = answer.queueCount;
    bool same = changes.changed.isEmpty() && answer.rows.size() == qsizetype(changes.moved.size());
    for (size_t i = 0; same && i < changes.moved.size(); ++i)
      same = changes.moved[i] == qsizetype(i);
    if (!same) {
      leaveGoneRows(d->notices, d->sessionsModel->items(), contribution.account.key, changes);
      changed += placeAnswer(*d->sessionsModel, list.scope, answer.rows, changes);
      part.count = answer.rows.size();
      part.version = ++list.versions;
      placed = true;
    }
    // The answer's rows share their texts with the list's: let them go where nobody waits.
    d->readLane()->start([rows = std::exchange(answer.rows, {})] { (void)rows; });
  }
  list.rows = d->sessionsModel->items();
  d->sessions = list.rows;
  if (placed) d->changed(&SessionModel::sessionsChanged);

  std::sort(changed.begin(), changed.end(), [&list](const ChangedRow& a, const ChangedRow& b) {
    return comesBefore(a.now, b.now, list.scope);
  });
  OpenConversation open;
  if (d->selected) open = std::pair(d->selectedAccountKey, d->selected->id);
  QList<LocalNotice> notices;
  for (const ChangedRow& row : std::as_const(changed)) {
    const std::optional<SeenMessage> before =
        row.before ? std::optional(seenMessage(row.before->session)) : std::nullopt;
    const ListNotices mode =
        raising.contains(row.now.accountKey) ? ListNotices::raise : ListNotices::hold;
    if (auto notice =
            noticeRow(before ? &*before : nullptr, row.now, d->notices, open, d->accounts, mode)) {
      notices.append(std::move(*notice));
    }
  }
  return notices;
}

// Every account's answer, new or as the list holds it, merged and sorted; the list model takes
// the rows that changed. The notices compare with the list published last (also when something
// emptied it since) and what accounts without rows listed before.
QList<LocalNotice> SessionModel::mergeList(const QList<ListContribution>& contributions) {
  PublishedList& list = d->published;
  QList<AccountSessions> answers;
  QHash<QString, ListPart> parts;
  for (const ListContribution& contribution : contributions) {
    const QString& key = contribution.account.key;
    if (contribution.run) {
      ListRun& run = *contribution.run;
      ListPart part{run.listType,
                    run.generation,
                    contribution.account.baseUrl,
                    run.answer.has_value(),
                    0,
                    0,
                    ++list.versions};
      if (run.answer) {
        part.count = run.answer->rows.size() + run.answer->repeated.size();
        part.queueCount = run.answer->queueCount;
        answers.append(std::move(*run.answer));
      }
      parts.insert(key, part);
    } else if (contribution.kept != nullptr) {
      parts.insert(key, *contribution.kept);
      if (contribution.kept->ok) answers.append(keptAnswer(list, key, *contribution.kept));
    }
  }
  MergedSessions merged = mergeSessionLists(answers);
  answers = {};

  SeenTable seen = std::exchange(list.carried, {});
  seen.reserve(seen.size() + list.rows.size());
  for (const SessionRow& row : std::as_const(list.rows)) {
    seen.insert(SessionKey(row.accountKey, row.session.id), seenMessage(row.session));
  }
  ListNoticeContext context;
  QList<bindings::FfiAccount> scope;
  for (const ListContribution& contribution : contributions) {
    scope.append(contribution.account);
    if (raises(contribution)) context.raising.append(contribution.account.key);
  }
  const QSet<QString> unlisted = unlistedAccounts(scope, merged.rows);
  context.unlisted = unlisted;
  if (d->selected) context.open = std::pair(d->selectedAccountKey, d->selected->id);
  context.accounts = d->accounts;
  if (!merged.hidden.isEmpty()) {
    context.hidden = [&hidden = std::as_const(merged.hidden)](const SessionKey& key) {
      const QList<SessionRow> rows = hidden.value(key.account);
      return std::any_of(rows.cbegin(), rows.cend(),
                         [&key](const SessionRow& row) { return row.session.id == key.id; });
    };
  }
  QList<LocalNotice> notices = noticeList(seen, d->notices, merged.rows, context);
  for (auto it = seen.cbegin(); !unlisted.isEmpty() && it != seen.cend(); ++it) {
    if (unlisted.contains(it.key().account)) list.carried.insert(it.key(), it.value());
  }
  seen = {};

  list.parts = std::move(parts);
  list.hidden = std::move(merged.hidden);
  const qsizetype count = merged.rows.size();
  // The list model's rows must be its own while it changes them.
  list.rows = QList<SessionRow>();
  d->setList(d->sessions, std::move(merged.rows), d->sessionsModel, &SessionModel::sessionsChanged);
  list.rows = d->sessions;
  if (count >= kLargeList) d->readLane()->start([] { releaseFreeHeap(); });
  return notices;
}

}  // namespace varnel::app::model

// The session list of the display scope: loads per account, merge and sort, statistics.
// Main thread throughout; the core calls run on the call pool, one account after the other.
// Each account's list and statistics calls pass its coalescing gate: however many reloads are
// asked for meanwhile (a burst of live events), an account has at most one call in flight and
// one waiting, and every load waiting for that call shares its answer; a background call (live
// event, poll, catch-up) starts no sooner than a second after the account's previous one. Each
// account's last answer is kept: a load of one account (its live link's event) publishes it
// with the others' last answers.
#include <QPointer>
#include <algorithm>

#include "common/main_thread.h"
#include "model/error_text.h"
#include "model/session_merge.h"
#include "model/session_model_p.h"

namespace varnel::app::model {

// One session-list call of one account.
struct ListRun {
  QString accountKey;
  QString listType;
  quint64 generation = 0;                 // of the account when the call started
  std::optional<AccountSessions> answer;  // none: the call failed, or there was no client
};

// One reload a caller asked for.
struct ListLoad {
  QString listType;
  std::optional<QString> displayKey;
  bool signaling = false;
  bool urgent = false;                   // the agent waits for it: no spacing
  QList<bindings::FfiAccount> scope;     // the display scope's accounts at its start
  QList<bindings::FfiAccount> accounts;  // those it asks: the scope, or one account of it
  bool oneAccount = false;
  qsizetype next = 0;
  bool asked = false;  // it asked an account
  std::function<void()> finished;
};

// One statistics call of one account.
struct StatsRun {
  QString accountKey;
  QString baseUrl;
  quint64 generation = 0;
  std::optional<bindings::FfiStats> answer;
};

struct StatsLoad {
  std::optional<QString> displayKey;
  bool urgent = false;
  QList<bindings::FfiAccount> scope;
  QList<bindings::FfiAccount> accounts;
  qsizetype next = 0;
};

namespace {

std::optional<bindings::FfiAccount> storedAccount(const SessionModelPrivate& d,
                                                  const QString& key) {
  for (const auto& account : d.accounts) {
    if (account.key == key) return account;
  }
  return std::nullopt;
}

// The accounts of `scope` a load asks: all of them, or only `account` when one is given.
QList<bindings::FfiAccount> askedOf(const QList<bindings::FfiAccount>& scope,
                                    const QString& account) {
  if (account.isEmpty()) return scope;
  QList<bindings::FfiAccount> asked;
  for (const auto& candidate : scope) {
    if (candidate.key == account) asked.append(candidate);
  }
  return asked;
}

// The answers kept for the merge: gone once the account was cleared or signed in anew.
template <typename Run>
void dropStaleAnswers(const SessionModelPrivate& d,
                      QHash<QString, std::shared_ptr<const Run>>& answers) {
  answers.removeIf([&d](const auto& entry) {
    return !d.clientOf(entry.key()) || d.generation(entry.key()) != entry.value()->generation;
  });
}

}  // namespace

void SessionModel::selectTab(const QString& tab) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (tab == d->listType) return;
  d->set(d->listType, tab, &SessionModel::listTypeChanged);
  d->listAnswers.clear();
  d->setList(d->sessions, {}, d->sessionsModel, &SessionModel::sessionsChanged);
  d->set(d->sessionsLoading, true, &SessionModel::sessionsLoadingChanged);
  reloadSessions(true);
}

// Returns at once. The agent's own reload (a tab or scope change, a sign-in, after
// a session action): it never waits out the spacing of background reloads.
void SessionModel::reloadSessions(bool signaling) {
  VARNEL_ASSERT_MAIN_THREAD();
  loadSessions(signaling, true, {});
}

// `finished` runs on the main thread, only while `context` lives.
void SessionModel::reloadSessionsAsync(bool signaling, QObject* context,
                                       std::function<void()> finished) {
  VARNEL_ASSERT_MAIN_THREAD();
  const QPointer<QObject> guard(context);
  reloadSessionsAsync(signaling, [guard, finished = std::move(finished)] {
    if (guard && finished) finished();
  });
}

// An awaited reload is the agent's own (pull to refresh, opening by id).
void SessionModel::reloadSessionsAsync(bool signaling, std::function<void()> finished) {
  VARNEL_ASSERT_MAIN_THREAD();
  loadSessions(signaling, true, std::move(finished));
}

// Each account's answer continues the load on the main thread.
void SessionModel::loadSessions(bool signaling, bool urgent, std::function<void()> finished,
                                const QString& account) {
  VARNEL_ASSERT_MAIN_THREAD();
  ++d->listLoadsAsked;
  auto load = std::make_shared<ListLoad>();
  load->listType = d->listType;
  load->displayKey = d->displayKey;
  load->signaling = signaling;
  load->urgent = urgent;
  load->finished = std::move(finished);
  if (signaling) {
    ++d->sessionsLoadingCount;
    d->set(d->sessionsLoading, true, &SessionModel::sessionsLoadingChanged);
  }
  load->scope = scopedAccounts();
  load->accounts = askedOf(load->scope, account);
  load->oneAccount = !account.isEmpty();
  QList<std::shared_ptr<ListLoad>> ended;
  if (const auto due = walkListLoad(load, ended)) d->listGate.start(*due);
  publishListLoads(ended);
}

// Asks the load's next account with a client, through its gate, and returns that
// account when the owner must start it; a load that asked every account goes to `ended`.
std::optional<QString> SessionModel::walkListLoad(const std::shared_ptr<ListLoad>& load,
                                                  QList<std::shared_ptr<ListLoad>>& ended) {
  VARNEL_ASSERT_MAIN_THREAD();
  // A load of another list type or scope publishes nothing: it asks no further account (the
  // change started a load of its own).
  if (d->listType != load->listType || d->displayKey != load->displayKey) {
    load->next = load->accounts.size();
  }
  while (load->next < load->accounts.size()) {
    const QString key = load->accounts.at(load->next++).key;
    if (!d->clientOf(key)) continue;
    load->asked = true;
    // A call spaced out for a burst starts at once when the agent waits for it.
    if (d->listGate.request(key, load, load->urgent)) return key;
    return std::nullopt;
  }
  ended.append(load);
  return std::nullopt;
}

// The gate launches the call; it takes the list type current when it starts.
void SessionModel::startListCall(const QString& accountKey) {
  VARNEL_ASSERT_MAIN_THREAD();
  auto run = std::make_shared<ListRun>();
  run->accountKey = accountKey;
  run->listType = d->listType;
  run->generation = d->generation(accountKey);
  const ClientPtr client = d->clientOf(accountKey);
  const std::optional<bindings::FfiAccount> account = storedAccount(*d, accountKey);
  if (!client || !account) {
    // Signed out while the call waited: it ends at once, with nothing.
    d->post([this, accountKey, run] { endListCall(accountKey, run); });
    return;
  }
  const QString listType = run->listType;
  d->bg(
      [client, listType] {
        bindings::FfiSessionList list = client->sessionList(listType, 0);
        shareRepeatedTexts(list);
        return list;
      },
      [this, accountKey, run, account](Outcome<bindings::FfiSessionList> answer) {
        if (answer) {
          run->answer = AccountSessions{accountKey, account->baseUrl, std::move(answer).value()};
          d->pollBackoff.insert(accountKey, 1);
        } else {
          d->log(QStringLiteral("[VRN] Sitzungsliste ") + account->label +
                 QStringLiteral(" fehlgeschlagen: ") + errorText(answer.error()));
          raiseBackoff(accountKey);
        }
        endListCall(accountKey, run);
      });
}

// The answer is the account's part of every list published from now on, until its next one;
// every load that waited for the call goes on.
void SessionModel::endListCall(const QString& accountKey,
                               const std::shared_ptr<const ListRun>& run) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (run->listType == d->listType) d->listAnswers.insert(accountKey, run);
  auto call = d->listGate.finish(accountKey);
  QStringList due;
  if (call.nextDue) due.append(accountKey);
  QList<std::shared_ptr<ListLoad>> ended;
  for (const auto& load : call.served) {
    if (const auto key = walkListLoad(load, ended); key && !due.contains(*key)) due.append(*key);
  }
  for (const QString& key : due) d->listGate.start(key);
  publishListLoads(ended);
}

// Loads that end together publish once, when the list type and the scope are still those of
// their start: every account's last answer of that list type, without accounts cleared or signed
// in anew meanwhile. A load of one account that asked nobody publishes nothing.
void SessionModel::publishListLoads(const QList<std::shared_ptr<ListLoad>>& ended) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (ended.isEmpty()) return;
  std::shared_ptr<ListLoad> current;
  for (const auto& load : ended) {
    if (d->listType == load->listType && d->displayKey == load->displayKey &&
        (load->asked || !load->oneAccount)) {
      current = load;
    }
  }
  if (current) {
    dropStaleAnswers(*d, d->listAnswers);
    QList<AccountSessions> answers;
    for (const auto& account : std::as_const(current->scope)) {
      const auto run = d->listAnswers.value(account.key);
      if (run && run->answer && run->listType == d->listType) answers.append(*run->answer);
    }
    MergedSessions merged = mergeSessionLists(answers);
    d->sessionAccount = std::move(merged.sessionAccount);
    d->setList(d->sessions, std::move(merged.rows), d->sessionsModel,
               &SessionModel::sessionsChanged);
    d->set(d->queueCount, merged.queueCount, &SessionModel::queueCountChanged);
    noticeListChanges();
  }
  for (const auto& load : ended) {
    if (load->signaling) {
      d->sessionsLoadingCount = std::max(0, d->sessionsLoadingCount - 1);
      d->set(d->sessionsLoading, d->sessionsLoadingCount > 0,
             &SessionModel::sessionsLoadingChanged);
    }
    if (load->finished) std::exchange(load->finished, {})();
  }
}

// The sums come in a later main-thread task.
void SessionModel::refreshStats() {
  VARNEL_ASSERT_MAIN_THREAD();
  loadStats(true);
}

void SessionModel::loadStats(bool urgent, const QString& account) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (!assignInScope()) return;
  ++d->statsLoadsAsked;
  auto load = std::make_shared<StatsLoad>();
  load->urgent = urgent;
  load->displayKey = d->displayKey;
  load->scope = scopedAccounts();
  load->accounts = askedOf(load->scope, account);
  if (load->accounts.isEmpty() && !account.isEmpty()) return;
  d->post([this, load] {
    QList<std::shared_ptr<StatsLoad>> ended;
    if (const auto due = walkStatsLoad(load, ended)) d->statsGate.start(*due);
    publishStatsLoads(ended);
  });
}

// As walkListLoad.
std::optional<QString> SessionModel::walkStatsLoad(const std::shared_ptr<StatsLoad>& load,
                                                   QList<std::shared_ptr<StatsLoad>>& ended) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (d->displayKey != load->displayKey) load->next = load->accounts.size();
  while (load->next < load->accounts.size()) {
    const QString key = load->accounts.at(load->next++).key;
    if (!d->clientOf(key)) continue;
    if (d->statsGate.request(key, load, load->urgent)) return key;
    return std::nullopt;
  }
  ended.append(load);
  return std::nullopt;
}

void SessionModel::startStatsCall(const QString& accountKey) {
  VARNEL_ASSERT_MAIN_THREAD();
  auto run = std::make_shared<StatsRun>();
  run->accountKey = accountKey;
  run->generation = d->generation(accountKey);
  const ClientPtr client = d->clientOf(accountKey);
  const std::optional<bindings::FfiAccount> account = storedAccount(*d, accountKey);
  if (!client || !account) {
    d->post([this, accountKey, run] { endStatsCall(accountKey, run); });
    return;
  }
  run->baseUrl = account->baseUrl;
  d->bg([client] { return client->statsAll(); },
        [this, accountKey, run](Outcome<bindings::FfiStats> answer) {
          if (answer) run->answer = answer.value();
          endStatsCall(accountKey, run);
        });
}

void SessionModel::endStatsCall(const QString& accountKey,
                                const std::shared_ptr<const StatsRun>& run) {
  VARNEL_ASSERT_MAIN_THREAD();
  d->statsAnswers.insert(accountKey, run);
  auto call = d->statsGate.finish(accountKey);
  QStringList due;
  if (call.nextDue) due.append(accountKey);
  QList<std::shared_ptr<StatsLoad>> ended;
  for (const auto& load : call.served) {
    if (const auto key = walkStatsLoad(load, ended); key && !due.contains(*key)) due.append(*key);
  }
  for (const QString& key : due) d->statsGate.start(key);
  publishStatsLoads(ended);
}

// As publishListLoads: sums gathered for another scope are not shown for this one.
void SessionModel::publishStatsLoads(const QList<std::shared_ptr<StatsLoad>>& ended) {
  VARNEL_ASSERT_MAIN_THREAD();
  std::shared_ptr<StatsLoad> current;
  for (const auto& load : ended) {
    if (d->displayKey == load->displayKey) current = load;
  }
  if (!current) return;
  dropStaleAnswers(*d, d->statsAnswers);
  StatsSum sum;
  for (const auto& account : std::as_const(current->scope)) {
    const auto run = d->statsAnswers.value(account.key);
    if (run && run->answer) sum.add(run->baseUrl, *run->answer);
  }
  d->set(d->stats, sum.result(), &SessionModel::statsChanged);
}

// The lookup runs in a later main-thread task.
void SessionModel::openById(int64_t sessionId, const QString& accountKey) {
  VARNEL_ASSERT_MAIN_THREAD();
  const auto find = [this, sessionId, accountKey]() -> std::optional<SessionRow> {
    for (const auto& row : std::as_const(d->sessions)) {
      if (row.session.id != sessionId) continue;
      if (!accountKey.isEmpty() && row.accountKey != accountKey) continue;
      return row;
    }
    return std::nullopt;
  };
  d->post([this, find] {
    if (const auto row = find()) return open(row->accountKey, row->session);
    reloadSessionsAsync(false, [this, find] {
      if (const auto row = find()) open(row->accountKey, row->session);
    });
  });
}

}  // namespace varnel::app::model

// The session list of the display scope: loads per account, merge and sort, statistics.
// Main thread throughout; the core calls run on the call pool, every account asked at once.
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
#include "model/heap_release.h"
#include "model/session_merge.h"
#include "model/session_model_p.h"

namespace varnel::app::model {

// One reload a caller asked for: it asks its accounts at once and publishes once the last of
// them has answered.
struct ListLoad {
  QString listType;
  std::optional<QString> displayKey;
  bool signaling = false;
  bool urgent = false;                // the agent waits for it: no spacing
  QList<bindings::FfiAccount> scope;  // the display scope's accounts at its start
  bool oneAccount = false;            // it asks one account of the scope (a live link's event)
  ListNotices notices = ListNotices::raise;
  bool asked = false;  // it asked an account
  int waiting = 0;     // calls it still waits for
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
  int waiting = 0;
};

namespace {

// Answers from this many sessions on leave the call pool's heap with many freed blocks.
constexpr qsizetype kLargeAnswer = 2000;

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

// What a list call compares its answer with: the account's rows in the published list, when
// they are its last answer of the call's list type.
struct AnswerBase {
  QList<SessionRow> rows;
  QList<SessionRow> hidden;
  quint64 version = 0;
};

}  // namespace

void SessionModel::selectTab(const QString& tab) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (tab == d->listType) return;
  d->set(d->listType, tab, &SessionModel::listTypeChanged);
  d->listRuns.clear();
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

// Each account's answer comes back on the main thread.
void SessionModel::loadSessions(bool signaling, bool urgent, std::function<void()> finished,
                                const QString& account, bool raising) {
  VARNEL_ASSERT_MAIN_THREAD();
  ++d->listLoadsAsked;
  auto load = std::make_shared<ListLoad>();
  load->notices = raising ? ListNotices::raise : ListNotices::hold;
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
  load->oneAccount = !account.isEmpty();
  QStringList due;
  for (const auto& asked : askedOf(load->scope, account)) {
    if (!d->clientOf(asked.key)) continue;
    load->asked = true;
    ++load->waiting;
    // A call spaced out for a burst starts at once when the agent waits for it.
    if (d->listGate.request(asked.key, load, load->urgent)) due.append(asked.key);
  }
  // Requests made together share the calls they made due.
  for (const QString& key : due) d->listGate.start(key);
  if (load->waiting == 0) publishListLoads({load});
}

// The gate launches the call; it takes the list type current when it starts. The answer is
// read into the list's rows and compared with the account's rows on the pool.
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
  std::optional<AnswerBase> base;
  const PublishedList& list = d->published;
  if (const auto part = list.parts.constFind(accountKey);
      part != list.parts.cend() && part->ok && part->count > 0 && part->listType == run->listType &&
      part->generation == run->generation) {
    base = AnswerBase{list.rows, list.hidden.value(accountKey), part->version};
    run->baseVersion = part->version;
  }
  const QString listType = run->listType;
  const QString baseUrl = account->baseUrl;
  d->bg(
      [client, listType, accountKey, baseUrl, base]() mutable {
        ListRun prepared;
        prepared.answer =
            AccountSessions::of(accountKey, baseUrl, client->sessionListBrief(listType, 0));
        AccountSessions& answer = *prepared.answer;
        if (base && answer.repeated.isEmpty()) {
          const QList<SessionRow> before = answerRows(base->rows, base->hidden, accountKey);
          base.reset();  // the published rows are the main thread's to change
          prepared.changes = compareAnswers(before, answer.rows);
        }
        base.reset();
        if (answer.rows.size() >= kLargeAnswer) releaseFreeHeap();
        return prepared;
      },
      [this, accountKey, run, account](Outcome<ListRun> answer) {
        if (answer) {
          ListRun prepared = std::move(answer).value();
          run->answer = std::move(prepared.answer);
          run->changes = std::move(prepared.changes);
          d->pollBackoff.insert(accountKey, 1);
        } else {
          d->log(QStringLiteral("[VRN] Sitzungsliste ") + account->label +
                 QStringLiteral(" fehlgeschlagen: ") + errorText(answer.error()));
          raiseBackoff(accountKey);
        }
        endListCall(accountKey, run);
      });
}

// The answer waits for the next list published (an answer of another list type is dropped);
// every load that waited for the call and has all its answers ends. It raises notices when a
// load it served may, or the answer it replaces, not published yet, would have.
void SessionModel::endListCall(const QString& accountKey, const std::shared_ptr<ListRun>& run) {
  VARNEL_ASSERT_MAIN_THREAD();
  auto call = d->listGate.finish(accountKey);
  const bool raising = std::any_of(call.served.cbegin(), call.served.cend(), [](const auto& load) {
    return load->notices == ListNotices::raise;
  });
  if (raising) run->notices = ListNotices::raise;
  if (run->listType == d->listType) {
    if (const auto replaced = d->listRuns.value(accountKey)) {
      if (replaced->notices == ListNotices::raise) run->notices = ListNotices::raise;
    }
    d->listRuns.insert(accountKey, run);
  }
  QList<std::shared_ptr<ListLoad>> ended;
  for (const auto& load : call.served) {
    if (--load->waiting == 0) ended.append(load);
  }
  if (call.nextDue) d->listGate.start(accountKey);
  publishListLoads(ended);
}

// Loads that end together publish once, when the list type and the scope are still those of
// their start (see publishList). A load of one account that asked nobody publishes nothing.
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
  if (current) publishList(current->scope);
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
    QStringList due;
    // A load of another scope asks nobody: the change started a load of its own.
    if (d->displayKey == load->displayKey) {
      for (const auto& asked : std::as_const(load->accounts)) {
        if (!d->clientOf(asked.key)) continue;
        ++load->waiting;
        if (d->statsGate.request(asked.key, load, load->urgent)) due.append(asked.key);
      }
    }
    for (const QString& key : due) d->statsGate.start(key);
    if (load->waiting == 0) publishStatsLoads({load});
  });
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
  QList<std::shared_ptr<StatsLoad>> ended;
  for (const auto& load : call.served) {
    if (--load->waiting == 0) ended.append(load);
  }
  if (call.nextDue) d->statsGate.start(accountKey);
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
  // The answers kept for the sums: gone once the account was cleared or signed in anew.
  d->statsAnswers.removeIf([this](const auto& entry) {
    return !d->clientOf(entry.key()) || d->generation(entry.key()) != entry.value()->generation;
  });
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

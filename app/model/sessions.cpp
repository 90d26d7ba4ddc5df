// The session list of the display scope: loads per account, merge and sort, statistics.
// Main thread throughout; the core calls run on the call pool, one account after the other.
#include <QPointer>

#include "model/error_text.h"
#include "model/session_merge.h"
#include "model/session_model_p.h"

namespace varnel::app::model {

namespace {

// One running list load.
struct ListLoad {
  quint64 sequence = 0;  // loads are numbered as they start
  QString listType;
  std::optional<QString> displayKey;
  bool signaling = false;
  QList<bindings::FfiAccount> accounts;
  qsizetype next = 0;
  // Successful answers with the generation of their account when the call started.
  QList<std::pair<AccountSessions, quint64>> answers;
  std::function<void()> finished;
};

struct StatsLoad {
  std::optional<QString> displayKey;
  QList<bindings::FfiAccount> accounts;
  qsizetype next = 0;
  StatsSum sum;
};

}  // namespace

// Main thread.
void SessionModel::selectTab(const QString& tab) {
  if (tab == d->listType) return;
  d->set(d->listType, tab, &SessionModel::listTypeChanged);
  d->setList(d->sessions, {}, d->sessionsModel, &SessionModel::sessionsChanged);
  d->set(d->sessionsLoading, true, &SessionModel::sessionsLoadingChanged);
  reloadSessions(true);
}

// Main thread; returns at once.
void SessionModel::reloadSessions(bool signaling) {
  reloadSessionsAsync(signaling, std::function<void()>());
}

// Main thread; `finished` runs on the main thread, only while `context` lives.
void SessionModel::reloadSessionsAsync(bool signaling, QObject* context,
                                       std::function<void()> finished) {
  const QPointer<QObject> guard(context);
  reloadSessionsAsync(signaling, [guard, finished = std::move(finished)] {
    if (guard && finished) finished();
  });
}

// Main thread. Each account's answer continues the load on the main thread.
void SessionModel::reloadSessionsAsync(bool signaling, std::function<void()> finished) {
  auto load = std::make_shared<ListLoad>();
  load->listType = d->listType;
  load->displayKey = d->displayKey;
  load->signaling = signaling;
  load->finished = std::move(finished);
  load->sequence = ++d->listLoadsStarted;
  if (signaling) {
    ++d->sessionsLoadingCount;
    d->set(d->sessionsLoading, true, &SessionModel::sessionsLoadingChanged);
  }
  load->accounts = scopedAccounts();

  // Publishes when the list type and the scope are those of the load's start, without the
  // rows of accounts cleared or signed in anew meanwhile.
  auto publish = [this, load] {
    // A load that started before the one published last brings older answers: it would put
    // back what that one replaced (and notify it again).
    if (d->listType == load->listType && d->displayKey == load->displayKey &&
        load->sequence > d->listLoadPublished) {
      d->listLoadPublished = load->sequence;
      QList<AccountSessions> current;
      for (const auto& [answer, generation] : load->answers) {
        if (d->clientOf(answer.accountKey) && d->generation(answer.accountKey) == generation) {
          current.append(answer);
        }
      }
      MergedSessions merged = mergeSessionLists(current);
      d->sessionAccount = std::move(merged.sessionAccount);
      d->setList(d->sessions, std::move(merged.rows), d->sessionsModel,
                 &SessionModel::sessionsChanged);
      d->set(d->queueCount, merged.queueCount, &SessionModel::queueCountChanged);
      noticeListChanges();
    }
    if (load->signaling) {
      d->sessionsLoadingCount = std::max(0, d->sessionsLoadingCount - 1);
      d->set(d->sessionsLoading, d->sessionsLoadingCount > 0,
             &SessionModel::sessionsLoadingChanged);
    }
    if (load->finished) load->finished();
  };

  auto step = std::make_shared<std::function<void()>>();
  *step = [this, load, publish, weakStep = std::weak_ptr<std::function<void()>>(step)] {
    while (load->next < load->accounts.size()) {
      const bindings::FfiAccount account = load->accounts.at(load->next++);
      const ClientPtr client = d->clientOf(account.key);
      if (!client) continue;
      const quint64 generation = d->generation(account.key);
      const auto strongStep = weakStep.lock();
      const QString listType = load->listType;
      d->bg(
          [client, listType] { return client->sessionList(listType, 0); },
          [this, load, account, generation, strongStep](Outcome<bindings::FfiSessionList> answer) {
            if (answer) {
              load->answers.append(
                  {AccountSessions{account.key, account.baseUrl, std::move(answer).value()},
                   generation});
              d->pollBackoff.insert(account.key, 1);
            } else {
              d->log(QStringLiteral("[VRN] Sitzungsliste ") + account.label +
                     QStringLiteral(" fehlgeschlagen: ") + errorText(answer.error()));
              raiseBackoff(account.key);
            }
            (*strongStep)();
          });
      return;
    }
    publish();
  };
  (*step)();
}

// Main thread; the sums come in a later main-thread task.
void SessionModel::refreshStats() {
  if (!assignInScope()) return;
  auto load = std::make_shared<StatsLoad>();
  load->displayKey = d->displayKey;
  load->accounts = scopedAccounts();
  auto step = std::make_shared<std::function<void()>>();
  *step = [this, load, weakStep = std::weak_ptr<std::function<void()>>(step)] {
    while (load->next < load->accounts.size()) {
      const bindings::FfiAccount account = load->accounts.at(load->next++);
      const ClientPtr client = d->clientOf(account.key);
      if (!client) continue;
      const auto strongStep = weakStep.lock();
      const quint64 generation = d->generation(account.key);
      d->bg([client] { return client->statsAll(); },
            [this, load, account, generation, strongStep](Outcome<bindings::FfiStats> answer) {
              // An account cleared or signed in anew meanwhile adds nothing.
              if (answer && d->generation(account.key) == generation) {
                load->sum.add(account.baseUrl, answer.value());
              }
              (*strongStep)();
            });
      return;
    }
    // Sums gathered for another scope are not shown for this one.
    if (d->displayKey != load->displayKey) return;
    d->set(d->stats, load->sum.result(), &SessionModel::statsChanged);
  };
  d->post([step] { (*step)(); });
}

// Main thread; the lookup runs in a later main-thread task.
void SessionModel::openById(int64_t sessionId, const QString& accountKey) {
  const auto find = [this, sessionId, accountKey]() -> std::optional<SessionRow> {
    for (const auto& row : d->sessions) {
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

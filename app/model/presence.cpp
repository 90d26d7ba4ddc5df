// Presence: per-account codes, the scope's condensed presence, loading and setting.
#include "common/main_thread.h"
#include "model/presence_rules.h"
#include "model/session_model_p.h"

namespace varnel::app::model {

namespace {

QList<QString> keysOf(const QList<bindings::FfiAccount>& accounts) {
  QList<QString> keys;
  for (const auto& account : accounts) keys.append(account.key);
  return keys;
}

}  // namespace

// The account's code, "offline" without an entry.
QString SessionModel::status(const QString& accountKey) const {
  VARNEL_ASSERT_MAIN_THREAD();
  return d->statusByAccount.value(accountKey, QStringLiteral("offline"));
}

// The least available code of scopedConnectedAccounts.
QString SessionModel::agentStatus() const {
  VARNEL_ASSERT_MAIN_THREAD();
  return leastAvailableStatus(keysOf(scopedConnectedAccounts()), d->statusByAccount);
}

// The one code shared by the whole scope, or none.
std::optional<QString> SessionModel::uniformStatus() const {
  VARNEL_ASSERT_MAIN_THREAD();
  return sharedStatus(keysOf(scopedConnectedAccounts()), d->statusByAccount);
}

// statusGet per scoped account with a client, one after the other; a failure
// keeps the entry. `finished` runs after the last account answered (not once the model is gone).
void SessionModel::loadStatus(std::function<void()> finished) {
  VARNEL_ASSERT_MAIN_THREAD();
  const QList<QString> keys = keysOf(scopedAccounts());
  const auto step = [this, keys, finished](const auto& self, qsizetype index) -> void {
    if (index >= keys.size()) {
      if (finished) finished();
      return;
    }
    const QString key = keys.at(index);
    const ClientPtr client = d->clientOf(key);
    if (!client) return self(self, index + 1);
    const quint64 started = d->generation(key);
    const quint64 writes = d->statusWritesStarted.value(key);
    d->bg([client] { return client->statusGet(); },
          [this, self, index, key, started, writes](Outcome<QString> code) {
            // An account cleared or signed in anew meanwhile keeps what it has now; so does one
            // whose presence was chosen while this read ran.
            const bool overlapped = d->statusWritesStarted.value(key) != writes ||
                                    d->statusWritesPending.value(key) > 0;
            if (code && d->generation(key) == started && !overlapped &&
                d->statusByAccount.value(key) != code.value()) {
              d->statusByAccount.insert(key, code.value());
              d->changed(&SessionModel::statusByAccountChanged);
            }
            self(self, index + 1);
          });
  };
  step(step, 0);
}

// Writes the code at once for every target with a client, then statusSet one after
// the other; a failing target gets its earlier entry back and the last failure is shown.
void SessionModel::setStatus(const QString& code, const std::optional<QString>& accountKey) {
  VARNEL_ASSERT_MAIN_THREAD();
  struct Target {
    QString key;
    std::optional<QString> before;
    quint64 generation;
  };
  QList<Target> targets;
  for (const auto& account : scopedConnectedAccounts()) {
    if (accountKey && account.key != *accountKey) continue;
    // Without a client no server would hear of the new presence: don't show it.
    if (!d->clientOf(account.key)) continue;
    const auto it = d->statusByAccount.constFind(account.key);
    targets.append({account.key,
                    it == d->statusByAccount.constEnd() ? std::nullopt : std::optional(*it),
                    d->generation(account.key)});
  }
  if (targets.isEmpty()) return;
  for (const Target& target : targets) {
    d->statusByAccount.insert(target.key, code);
    ++d->statusWritesStarted[target.key];
    ++d->statusWritesPending[target.key];
  }
  d->changed(&SessionModel::statusByAccountChanged);

  struct Failure {
    CallError error;
    QString accountKey;
  };
  const auto restore = [this](const Target& target) {
    if (target.before) {
      d->statusByAccount.insert(target.key, *target.before);
    } else {
      d->statusByAccount.remove(target.key);
    }
    d->changed(&SessionModel::statusByAccountChanged);
  };
  const auto settled = [this](const Target& target) {
    if (--d->statusWritesPending[target.key] <= 0) d->statusWritesPending.remove(target.key);
  };
  const auto step = [this, targets, code, restore, settled](
                        const auto& self, qsizetype index, std::optional<Failure> failure) -> void {
    if (index >= targets.size()) {
      if (failure) handle(failure->error, failure->accountKey);
      return;
    }
    const Target& target = targets.at(index);
    if (d->generation(target.key) != target.generation) {
      settled(target);
      return self(self, index + 1, failure);
    }
    const ClientPtr client = d->clientOf(target.key);
    if (!client) {
      settled(target);
      restore(target);
      return self(self, index + 1, failure);
    }
    d->bgOn(
        d->writeLane(), [client, code] { client->statusSet(code); },
        [this, self, index, failure, target, restore, settled](Outcome<Done> outcome) mutable {
          settled(target);
          if (!outcome && d->generation(target.key) == target.generation) {
            restore(target);
            failure = Failure{outcome.error(), target.key};
          }
          self(self, index + 1, std::move(failure));
        });
  };
  d->post([step] { step(step, 0, std::nullopt); });
}

}  // namespace varnel::app::model

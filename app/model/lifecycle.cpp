// Session model lifecycle: construction, restore, the signed-in sequence, the main-screen gate,
// error reporting and shutdown.
#include <QFutureWatcher>
#include <algorithm>

#include "model/error_text.h"
#include "model/session_model_p.h"
#include "platform/keychain.h"

namespace varnel::app::model {

namespace {

constexpr Millis kSplashTime{5000};

// Calls the wrapped function at most once.
class Once {
 public:
  explicit Once(std::function<void()> fn) : fn_(std::make_shared<std::function<void()>>(fn)) {}
  void operator()() const {
    if (*fn_) std::exchange(*fn_, {})();
  }

 private:
  std::shared_ptr<std::function<void()>> fn_;
};

}  // namespace

// Main thread.
SessionModel::SessionModel(ModelEnvironment env, QObject* parent)
    : QObject(parent), d(std::make_unique<SessionModelPrivate>(this, std::move(env))) {
  d->launchedAt = d->env.clock->now();
  d->anmeldeTexte = d->env.core->loginTexts(QStringLiteral("de"));
  if (platform::NetworkMonitor* network = d->env.network) {
    // The monitor reports on the main thread; the connection ends with the model.
    connect(network, &platform::NetworkMonitor::changed, this, [this](bool online) {
      if (d->shutDown) return;
      d->set(d->isOnline, online, &SessionModel::isOnlineChanged);
    });
    network->start();
  }
  if (d->env.push != nullptr) d->env.push->attach(this);
}

// Main thread.
SessionModel::~SessionModel() {
  shutdown();
}

// Main thread. The sockets stop on the call pool; their mailboxes close before the gate goes.
void SessionModel::shutdown() {
  if (d->shutDown) return;
  d->shutDown = true;
  stopAllLinks();
  d->gate.reset();
  if (d->pollLoop) d->pollLoop->cancel();
  d->pollLoop.reset();
  if (d->freigabeTask) d->freigabeTask->store(true);
}

// Main thread.
void SessionModel::clearError() {
  d->set(d->errorMessage, std::optional<QString>(), &SessionModel::errorMessageChanged);
}

void SessionModel::showError(const QString& message) {
  d->set(d->errorMessage, std::optional<QString>(message), &SessionModel::errorMessageChanged);
}

// Main thread. Local work only (store, credential reads, client construction); the restore goes
// on in a task.
void SessionModel::bootstrap() {
  if (d->shutDown) return;
  migrateSingleAccountIfNeeded();
  persistAccounts();

  bindings::FfiAccountsProtocol& store = accountStore();
  const std::optional<bindings::FfiAccount> active = store.active();
  QList<bindings::FfiAccount> candidates;
  if (active) candidates.append(*active);
  for (const auto& account : store.list()) {
    if (!active || account.key != active->key) candidates.append(account);
  }

  std::optional<bindings::FfiAccount> taken;
  QString token;
  for (const auto& account : candidates) {
    if (auto stored = d->env.keychain->get(platform::tokenItemName(account.key))) {
      taken = account;
      token = *stored;
      break;
    }
  }
  if (!taken) {
    d->set(d->phase, Phase::onboarding, &SessionModel::phaseChanged);
    return;
  }
  if (!active || active->key != taken->key) {
    if (store.setActive(taken->key)) persistAccounts();
  }
  d->set(d->phase, Phase::loading, &SessionModel::phaseChanged);
  d->activeKey = taken->key;
  d->refreshDerived();
  ClientPtr client = d->env.core->makeClientWithToken(taken->baseUrl, token);
  const QString key = taken->key;
  const QString baseUrl = taken->baseUrl;
  d->post([this, client, baseUrl, token, key] { afterAuth(client, baseUrl, token, key); });
}

// Main thread; each step continues on the main thread after the previous one finished.
void SessionModel::afterAuth(ClientPtr client, const QString& baseUrl, const QString& token,
                             const std::optional<QString>& restoredKey,
                             std::function<void()> finished) {
  const Once done(std::move(finished));
  const quint64 restoreGeneration = restoredKey ? d->generation(*restoredKey) : 0;

  // 1. Profile.
  d->bg([client] { return client->me(); },
        [=, this](Outcome<bindings::FfiMe> profile) {
          // A restored account that was cleared (or signed in anew) meanwhile is not brought back.
          if (restoredKey && d->generation(*restoredKey) != restoreGeneration) return done();
          if (!profile) {
            handle(profile.error(), restoredKey);
            d->set(d->phase, Phase::onboarding, &SessionModel::phaseChanged);
            return done();
          }
          const bindings::FfiMe me = profile.value();

          // 2. Account store.
          bindings::FfiAccountsProtocol& store = accountStore();
          const bindings::FfiAgentUser& user = me.user;
          store.upsertWithEmail(
              baseUrl, user.id,
              user.displayName && !user.displayName->isEmpty() ? *user.displayName : user.name,
              user.email);
          persistAccounts();

          // 3. The onboarding form is done.
          d->set(d->addingAccount, false, &SessionModel::addingAccountChanged);
          d->set(d->reauthAccount, std::optional<bindings::FfiAccount>(),
                 &SessionModel::reauthAccountChanged);

          // 4. Client and profile of the account.
          const std::optional<bindings::FfiAccount> active = store.active();
          const QString key = active ? active->key : baseUrl;
          d->activeKey = key;
          d->clients.insert(key, client);
          d->raiseGeneration(key);
          d->meByAccount.insert(key, me);
          d->changed(&SessionModel::meByAccountChanged);
          const quint64 generation = d->generation(key);
          const auto current = [this, key, generation] { return d->generation(key) == generation; };

          // 5. Token.
          d->env.keychain->set(token, platform::tokenItemName(key));
          refreshTokenKeys();

          // 6. Main screen.
          enterMain(current, [=, this](bool entered) {
            if (!entered) return done();
            // 7. Theme; the later steps wait for it.
            d->bg([client] { return client->theme(); },
                  [=, this](Outcome<bindings::FfiTheme> theme) {
                    if (!current()) return done();
                    d->set(d->themeAccentHex,
                           theme ? theme.value().primary : std::optional<QString>(),
                           &SessionModel::themeAccentHexChanged);
                    // 8. Session list, without the loading indicator.
                    reloadSessions(false);
                    // 9. A notification's session waiting for this account's sign-in; no
                    // other account's sign-in takes it.
                    if (d->pendingPushSession && d->pendingPushSession->first == key) {
                      const auto pending = *std::exchange(d->pendingPushSession, std::nullopt);
                      openById(pending.second, pending.first);
                    }
                    // 10. Statistics.
                    if (assignInScope()) refreshStats();
                    // 11. Live links.
                    startLinks();
                    // 12. Presence, then 13. push registration.
                    loadStatus([this, done] {
                      if (d->env.push != nullptr) d->env.push->onAuthDidSucceed();
                      done();
                    });
                  });
          });
        });
}

// Main thread. Times come from the injected monotonic clock and timer source.
void SessionModel::enterMain(std::function<bool()> stillWanted,
                             std::function<void(bool entered)> then) {
  const auto enter = [this, stillWanted, then] {
    if (!stillWanted()) return then(false);
    d->set(d->phase, Phase::main, &SessionModel::phaseChanged);
    then(true);
  };
  // A clock that went back would otherwise keep the splash for as long as it went back.
  const Millis remaining =
      std::min(kSplashTime, kSplashTime - (d->env.clock->now() - d->launchedAt));
  if (remaining <= Millis(0)) return enter();
  if (d->gate == nullptr) return;
  d->env.timers->schedule(remaining, d->gate.get(), enter);
}

// Main thread.
void SessionModel::handle(const CallError& error, const std::optional<QString>& accountKey) {
  d->set(d->errorMessage, std::optional<QString>(shownErrorText(error)),
         &SessionModel::errorMessageChanged);
  signOutIfRefused(error, accountKey);
}

// Main thread.
void SessionModel::signOutIfRefused(const CallError& error,
                                    const std::optional<QString>& accountKey) {
  // Only the account whose own token was refused loses its sign-in.
  if (isUnauthorized(error) && accountKey && !accountKey->isEmpty()) clearLocal(*accountKey);
}

}  // namespace varnel::app::model

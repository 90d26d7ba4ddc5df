// Session model lifecycle: construction, restore, the signed-in sequence, the main-screen gate,
// error reporting and shutdown.
#include <QFutureWatcher>
#include <algorithm>

#include "common/main_thread.h"
#include "model/error_text.h"
#include "model/session_model_p.h"
#include "platform/keychain.h"

namespace varnel::app::model {

namespace {

constexpr Millis kSplashTime{5000};

// What the agent is told when the credential store cannot keep anything on this system.
QString signInsNotKeptText(platform::Keychain::Unusable::Cause cause) {
  const QString lead =
      QStringLiteral("Anmeldungen können auf diesem System nicht gespeichert werden: ");
  switch (cause) {
    case platform::Keychain::Unusable::Cause::libraryMissing:
      return lead + QStringLiteral("Die Schlüsselbund-Bibliothek (libsecret) fehlt.");
    case platform::Keychain::Unusable::Cause::serviceMissing:
      return lead + QStringLiteral("Es ist kein Schlüsselbund-Dienst (Secret Service) verfügbar.");
  }
  return lead;
}

}  // namespace

// One run of the signed-in sequence, handed from step to step.
struct AuthRun {
  SessionModel::ClientPtr client;
  QString baseUrl;
  QString token;
  // The account a restore is for, and its generation when the restore began.
  std::optional<QString> restoredKey;
  quint64 restoreGeneration = 0;
  // The signed-in account, and its generation once its client was stored.
  QString key;
  quint64 generation = 0;
  std::function<void()> finished;

  // Runs `finished` once, however the sequence ended.
  void finish() {
    if (finished) std::exchange(finished, {})();
  }
};

SessionModel::SessionModel(ModelEnvironment env, QObject* parent)
    : QObject(parent), d(std::make_unique<SessionModelPrivate>(this, std::move(env))) {
  VARNEL_ASSERT_MAIN_THREAD();
  d->launchedAt = d->env.clock->now();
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

SessionModel::~SessionModel() {
  VARNEL_ASSERT_MAIN_THREAD();
  shutdown();
}

// The sockets stop on the call pool; their mailboxes close before the gate goes.
void SessionModel::shutdown() {
  VARNEL_ASSERT_MAIN_THREAD();
  if (d->shutDown) return;
  d->shutDown = true;
  stopAllLinks();
  d->gate.reset();
  if (d->pollLoop) d->pollLoop->cancel();
  d->pollLoop.reset();
  if (d->freigabeTask) d->freigabeTask->store(true);
}

void SessionModel::clearError() {
  VARNEL_ASSERT_MAIN_THREAD();
  d->errorOffer.reset();
  d->set(d->errorMessage, std::optional<QString>(), &SessionModel::errorMessageChanged);
}

void SessionModel::showError(const QString& message) {
  VARNEL_ASSERT_MAIN_THREAD();
  const bool hadOffer = errorOffer() != nullptr;
  d->errorOffer.reset();
  if (!d->set(d->errorMessage, std::optional<QString>(message),
              &SessionModel::errorMessageChanged) &&
      hadOffer)
    d->changed(&SessionModel::errorMessageChanged);
}

void SessionModel::showError(const QString& message, ErrorOffer offer) {
  VARNEL_ASSERT_MAIN_THREAD();
  d->errorOffer.emplace(message, std::move(offer));
  // The same text again still brings the new offer.
  if (!d->set(d->errorMessage, std::optional<QString>(message), &SessionModel::errorMessageChanged))
    d->changed(&SessionModel::errorMessageChanged);
}

// Local work only (store, credential reads, client construction); the restore goes
// on in a task.
void SessionModel::bootstrap() {
  VARNEL_ASSERT_MAIN_THREAD();
  if (d->shutDown) return;
  // A profile without accounts starts on the sign-in form as it is: its store is made when the
  // first account is added, so the start neither waits for the core nor writes anything.
  if (!anyAccountStored()) return;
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
    reportCredentialStoreUnusable();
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

void SessionModel::loadCore(std::function<void()> loaded) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (d->shutDown) return;
  d->bg([core = d->env.core] { core->load(); },
        [loaded = std::move(loaded)](Outcome<Done>) { loaded(); });
}

// Each step continues on the main thread after the previous one finished.
void SessionModel::afterAuth(ClientPtr client, const QString& baseUrl, const QString& token,
                             const std::optional<QString>& restoredKey,
                             std::function<void()> finished) {
  VARNEL_ASSERT_MAIN_THREAD();
  auto run = std::make_shared<AuthRun>();
  run->client = client;
  run->baseUrl = baseUrl;
  run->token = token;
  run->restoredKey = restoredKey;
  run->restoreGeneration = restoredKey ? d->generation(*restoredKey) : 0;
  run->finished = std::move(finished);
  d->bg([client] { return client->me(); },
        [this, run](Outcome<bindings::FfiMe> profile) { authProfileLoaded(run, profile); });
}

void SessionModel::authProfileLoaded(const std::shared_ptr<AuthRun>& run,
                                     const Outcome<bindings::FfiMe>& profile) {
  VARNEL_ASSERT_MAIN_THREAD();
  // A restored account that was cleared (or signed in anew) meanwhile is not brought back.
  if (run->restoredKey && d->generation(*run->restoredKey) != run->restoreGeneration) {
    return run->finish();
  }
  if (!profile) {
    handle(profile.error(), run->restoredKey);
    d->set(d->phase, Phase::onboarding, &SessionModel::phaseChanged);
    return run->finish();
  }
  adoptSignedInAccount(*run, profile.value());
  enterMain([this, run] { return d->generation(run->key) == run->generation; },
            [this, run](bool entered) { authMainEntered(run, entered); });
}

// Stores the account, ends the onboarding form, keeps the client, profile and token.
void SessionModel::adoptSignedInAccount(AuthRun& run, const bindings::FfiMe& me) {
  VARNEL_ASSERT_MAIN_THREAD();
  bindings::FfiAccountsProtocol& store = accountStore();
  const bindings::FfiAgentUser& user = me.user;
  store.upsertWithEmail(
      run.baseUrl, user.id,
      user.displayName && !user.displayName->isEmpty() ? *user.displayName : user.name, user.email);
  persistAccounts();

  d->set(d->addingAccount, false, &SessionModel::addingAccountChanged);
  d->set(d->reauthAccount, std::optional<bindings::FfiAccount>(),
         &SessionModel::reauthAccountChanged);

  const std::optional<bindings::FfiAccount> active = store.active();
  run.key = active ? active->key : run.baseUrl;
  d->activeKey = run.key;
  d->clients.insert(run.key, run.client);
  d->raiseGeneration(run.key);
  run.generation = d->generation(run.key);
  d->meByAccount.insert(run.key, me);
  d->changed(&SessionModel::meByAccountChanged);

  if (!d->env.keychain->set(run.token, platform::tokenItemName(run.key))) {
    reportCredentialStoreUnusable();
  }
  refreshTokenKeys();
}

// A sign-in would otherwise look kept and be gone at the next start. A store that refuses one
// item (a dismissed unlock prompt) stays silent, as every store failure does.
void SessionModel::reportCredentialStoreUnusable() {
  VARNEL_ASSERT_MAIN_THREAD();
  if (d->credentialStoreReported) return;
  const std::optional<platform::Keychain::Unusable> unusable = d->env.keychain->unusable();
  if (!unusable) return;
  d->credentialStoreReported = true;
  d->log(QStringLiteral("[VRN] Schlüsselbund nicht nutzbar, Anmeldungen werden nicht "
                        "gespeichert: ") +
         unusable->detail);
  showError(signInsNotKeptText(unusable->cause));
}

// The theme comes first; the later steps wait for it.
void SessionModel::authMainEntered(const std::shared_ptr<AuthRun>& run, bool entered) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (!entered) return run->finish();
  const ClientPtr client = run->client;
  d->bg([client] { return client->theme(); },
        [this, run](Outcome<bindings::FfiTheme> theme) { authThemeLoaded(run, theme); });
}

void SessionModel::authThemeLoaded(const std::shared_ptr<AuthRun>& run,
                                   const Outcome<bindings::FfiTheme>& theme) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (d->generation(run->key) != run->generation) return run->finish();
  d->set(d->themeAccentHex, theme ? theme.value().primary : std::optional<QString>(),
         &SessionModel::themeAccentHexChanged);
  startSignedInWork(run);
}

// The session list (without the loading indicator), a notification's session
// waiting for this account, statistics, live links, then presence and push registration.
void SessionModel::startSignedInWork(const std::shared_ptr<AuthRun>& run) {
  VARNEL_ASSERT_MAIN_THREAD();
  reloadSessions(false);
  // No other account's sign-in takes the waiting session.
  if (d->pendingPushSession && d->pendingPushSession->first == run->key) {
    const auto pending = *std::exchange(d->pendingPushSession, std::nullopt);
    openById(pending.second, pending.first);
  }
  if (assignInScope()) refreshStats();
  startLinks();
  loadStatus([this, run] {
    if (d->env.push != nullptr) d->env.push->onAuthDidSucceed();
    run->finish();
  });
}

// Times come from the injected monotonic clock and timer source.
void SessionModel::enterMain(std::function<bool()> stillWanted,
                             std::function<void(bool entered)> then) {
  VARNEL_ASSERT_MAIN_THREAD();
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

void SessionModel::handle(const CallError& error, const std::optional<QString>& accountKey) {
  VARNEL_ASSERT_MAIN_THREAD();
  d->set(d->errorMessage, std::optional<QString>(shownErrorText(error)),
         &SessionModel::errorMessageChanged);
  signOutIfRefused(error, accountKey);
}

void SessionModel::signOutIfRefused(const CallError& error,
                                    const std::optional<QString>& accountKey) {
  VARNEL_ASSERT_MAIN_THREAD();
  // Only the account whose own token was refused loses its sign-in.
  if (isUnauthorized(error) && accountKey && !accountKey->isEmpty()) clearLocal(*accountKey);
}

}  // namespace varnel::app::model

// Push registration with the servers, unregistration at sign-out, notification routing.
#include <QPointer>
#include <QPromise>

#include "common/main_thread.h"
#include "model/error_text.h"
#include "model/keys.h"
#include "model/session_model_p.h"
#include "platform/keychain.h"
#include "platform/push_environment.h"

namespace varnel::app::model {

namespace {

// Finishes its future once, at the latest when the last holder lets go: a run whose model went
// away still finishes (never cancelled), wherever that happens.
class Completion {
 public:
  Completion() { promise_.start(); }
  ~Completion() { finish(); }
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;

  QFuture<void> future() { return promise_.future(); }
  void finish() {
    if (finished_) return;
    finished_ = true;
    promise_.finish();
  }

 private:
  QPromise<void> promise_;
  bool finished_ = false;
};

struct RegistrationRun {
  QString deviceToken;
  QString platform;
  std::optional<QString> pushEnv;
  QList<bindings::FfiAccount> accounts;
  std::shared_ptr<Completion> completion = std::make_shared<Completion>();
};

// Tries the registration with `run.accounts[index]` and then the next account, one after the
// other.
void registerFrom(SessionModelPrivate& d, std::shared_ptr<RegistrationRun> run, qsizetype index) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (index >= run->accounts.size() || d.gate == nullptr) return run->completion->finish();
  const bindings::FfiAccount account = run->accounts.at(index);
  const auto next = [&d, run, index] { registerFrom(d, run, index + 1); };
  const std::optional<QString> token = d.env.keychain->get(platform::tokenItemName(account.key));
  if (!token) return next();

  const std::shared_ptr<bindings::FfiClientProtocol> client =
      d.env.core->makeClientWithToken(account.baseUrl, *token);
  const QString baseUrl = account.baseUrl;
  d.bg([client] { return client->pushConfig(); },
       [&d, run, client, baseUrl, next](Outcome<bindings::FfiPushConfig> config) {
         if (!config || !config.value().enabled) {
           d.log(QStringLiteral("[VRN Push] ") + baseUrl +
                 QStringLiteral(" bietet keinen Push an — nicht registriert."));
           return next();
         }
         const auto deviceName = d.env.deviceName;
         d.bg(
             [client, run, deviceName] {
               const std::optional<QString> name =
                   deviceName ? std::optional<QString>(deviceName()) : std::nullopt;
               client->pushRegister(run->deviceToken, run->platform, name, run->pushEnv);
             },
             [&d, baseUrl, next](Outcome<Done> registered) {
               if (!registered) {
                 d.log(QStringLiteral("[VRN Push] Registrierung bei ") + baseUrl +
                       QStringLiteral(" fehlgeschlagen: ") + errorText(registered.error()));
               }
               next();
             });
       });
}

}  // namespace

// The future finishes on the main thread after the last account was tried, or once
// the model is gone.
QFuture<void> SessionModel::pushRegisterAll(const QString& deviceToken, const QString& platform) {
  VARNEL_ASSERT_MAIN_THREAD();
  auto run = std::make_shared<RegistrationRun>();
  run->deviceToken = deviceToken;
  run->platform = platform;
  if (platform == QLatin1String(platform::kPushPlatform))
    run->pushEnv = platform::pushEnvironment();
  if (!d->shutDown) run->accounts = accountStore().list();
  QFuture<void> future = run->completion->future();
  registerFrom(*d, run, 0);
  return future;
}

// The future finishes on the main thread once the call was tried, or once the
// model is gone. Failures are ignored.
QFuture<void> SessionModel::pushUnregister(const QString& deviceToken,
                                           const platform::PushAccount& account) {
  VARNEL_ASSERT_MAIN_THREAD();
  auto completion = std::make_shared<Completion>();
  QFuture<void> future = completion->future();
  if (account.baseUrl.isEmpty() || account.token.isEmpty()) {
    completion->finish();
    return future;
  }
  const auto client = d->env.core->makeClientWithToken(account.baseUrl, account.token);
  // Part of a sign-out the agent started: a write.
  d->bgOn(
      d->writeLane(), [client, deviceToken] { client->pushUnregister(deviceToken); },
      [completion](Outcome<Done>) { completion->finish(); });
  return future;
}

// A stored account with a client opens the session at once; one without waits for
// its own sign-in.
void SessionModel::openFromPush(int64_t sessionId, const std::optional<QString>& serverHost) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (d->shutDown) return;
  // The later click wins over a session still waiting for a sign-in.
  d->pendingPushSession.reset();
  const QString host = serverHost ? serverHost->toLower() : QString();
  if (host.isEmpty()) return openById(sessionId);

  bindings::FfiAccountsProtocol& store = accountStore();
  std::optional<bindings::FfiAccount> match;
  for (const auto& account : store.list()) {
    if (model::serverHost(account.baseUrl) == host) {
      match = account;
      break;
    }
  }
  if (!match) return openById(sessionId);

  const QString key = match->key;
  const bool hasClient = d->clientOf(key) != nullptr;
  if (key != d->activeKey) {
    setDisplay(key);
    if (store.setActive(key)) persistAccounts();
  }
  if (hasClient) return openById(sessionId, key);
  d->pendingPushSession = PendingPushSession(key, sessionId);
}

// The answer comes back on the main thread.
void SessionModel::refreshNotificationPermission() {
  VARNEL_ASSERT_MAIN_THREAD();
  if (d->env.push == nullptr || d->gate == nullptr) return;
  QPointer<QObject> gate(d->gate.get());
  d->env.push->queryNotificationPermission([this, gate](bool allowed) {
    if (gate.isNull()) return;
    d->set(d->deviceNotificationsAllowed, std::optional<bool>(allowed),
           &SessionModel::deviceNotificationsAllowedChanged);
  });
}

}  // namespace varnel::app::model

// The whole program in process, against three fake support servers at once: one with its live
// relay, one polled (relay off), one over TLS with the test authority. The agent is signed in to
// all three and the list shows "Alle". A ledger keeps every customer message the test injected
// and checks what the agent saw of them. Main thread throughout.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <random>

#include "fakes/recording_notifier.h"
#include "fakes/test_push_registrar.h"
#include "model/clock.h"
#include "model/core_services.h"
#include "platform/network_monitor.h"
#include "platform/push_manager.h"
#include "platform/secret_service_keychain.h"
#include "testing/fake_server.h"

namespace varnel::app::model {
class SessionModel;
}
namespace varnel::app::views {
class Shell;
}

namespace varnel::e2e {

using Millis = std::chrono::milliseconds;

// The steady clock plus an offset a test can move either way (a suspend, a clock set back).
class JumpClock final : public app::model::MonotonicClock {
 public:
  Millis now() const override;
  void jump(Millis by) { offset_ += by.count(); }

 private:
  std::atomic<long long> offset_{0};
};

enum ServerRole { kLive = 0, kPolled = 1, kTls = 2 };
inline constexpr int kServers = 3;

struct ServerSlot {
  std::unique_ptr<testing::FakeServer> server;
  QString baseUrl;  // as the account store keeps it
  QString key;      // the account key
  QString label;
  QString host;  // as notifications name it
};

// One customer message the test sent through a server's control interface.
struct Injected {
  int server = 0;
  int64_t sessionId = 0;
  QString body;
  int64_t messageId = 0;
  nlohmann::json record;  // the message as the server keeps it
};

class E2eRig {
 public:
  E2eRig();
  ~E2eRig();
  E2eRig(const E2eRig&) = delete;
  E2eRig& operator=(const E2eRig&) = delete;

  // Starts the shell and waits for the main view: three accounts signed in, the live links up,
  // the polled one polling, scope "Alle", the list loaded. Empty on success, else what is missing.
  QString start();
  // Shuts the shell down and destroys it (the program's quit); the milliseconds it took.
  qint64 quit();

  app::views::Shell& shell() const { return *shell_; }
  app::model::SessionModel& model() const;
  ServerSlot& slot(int server) { return slots_[server]; }
  testing::FakeServer& server(int server) { return *slots_[server].server; }
  JumpClock& clock() { return clock_; }
  app::platform::NetworkMonitor& network() { return network_; }
  testing::RecordingNotifier& notifier() { return notifier_; }
  QSettings& settings() { return settings_; }
  app::platform::Keychain& keychain() { return keychain_; }
  QThreadPool& pool() { return *pool_; }
  QThreadPool& writePool() { return *writePool_; }
  // Whether the application counts as in front; polling pauses while it does not.
  void setForeground(bool on) { foreground_ = on; }
  // A temporary folder of the test's own.
  const QTemporaryDir& dir() const { return dir_; }

  // Opens that session of that server in the conversation view and waits for its messages.
  bool openConversation(int server, int64_t sessionId);
  // Types `text` into the open conversation's composer and sends it with Return; whether the
  // composer took it (its draft is empty again).
  bool typeAndSend(const QString& text);

  // ---- The driver ----
  // Sends one customer message now; it goes into the ledger.
  Injected inject(int server, int64_t sessionId);
  // Starts a queued session with a first message; it goes into the ledger. Returns its id.
  int64_t newSession(int server);
  // Sends `count` customer messages (and now and then a new session) at random moments within
  // `window`, to random sessions of the servers in `servers`, running the event loop meanwhile.
  void injectRandomly(int count, Millis window, QList<int> servers = {kLive, kPolled, kTls});
  // While on, the model's clock runs ahead 30 s every half second, so polls and backoff waits
  // come due at once (after a fault ends, not to wait out a 240 s backoff in real time).
  void hurry(bool on);
  // Runs the event loop until `done` holds or `timeoutMs` passed.
  template <typename Pred>
  bool waitFor(Pred done, int timeoutMs);
  void pump(int ms);

  // ---- The ledger ----
  // What the agent has not seen as it should, one line per fault; empty when all is well:
  // every injected message of the open session in its conversation exactly once and in order;
  // no message twice there; for every other session, no message notified twice, its latest
  // message notified exactly once, nothing for the open conversation; every account except
  // `signedOut` still signed in; every new session listed.
  QString ledgerFaults(const std::optional<int>& signedOut = std::nullopt) const;
  // Hurries the clock and waits until the ledger holds; the last faults when it does not.
  QString settle(int timeoutMs = 45000, const std::optional<int>& signedOut = std::nullopt);
  const QList<Injected>& ledger() const { return ledger_; }
  // The injected messages of servers other than `signedOut` after the sign-out are not expected
  // anywhere: the ledger forgets what that server gets from now on.
  void forgetServer(int server) { forgotten_.append(server); }

 private:
  QString linkFaults() const;

  QTemporaryDir dir_;
  ServerSlot slots_[kServers];
  app::model::BoundCoreServices core_;
  app::platform::SecretServiceKeychain keychain_;
  QSettings settings_;
  app::platform::NetworkMonitor network_;
  testing::TestPushRegistrar registrar_;
  testing::RecordingNotifier notifier_;
  app::platform::PushManager push_;
  JumpClock clock_;
  app::model::QtTimerSource timers_;
  std::unique_ptr<QThreadPool> pool_;
  std::unique_ptr<QThreadPool> writePool_;
  std::unique_ptr<QThreadPool> picturePool_;
  bool foreground_ = true;
  std::unique_ptr<app::views::Shell> shell_;
  QList<Injected> ledger_;
  QList<std::pair<int, int64_t>> newSessions_;
  QList<int> forgotten_;
  std::optional<std::pair<int, int64_t>> open_;
  std::mt19937 random_;
  std::unique_ptr<QObject> hurrying_;
  int sequence_ = 0;
};

template <typename Pred>
bool E2eRig::waitFor(Pred done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    pump(20);
  }
  return true;
}

}  // namespace varnel::e2e

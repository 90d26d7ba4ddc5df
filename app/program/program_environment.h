// The real model environment of the program: core bindings, Secret Service, settings, network
// monitor, desktop notifications and the push stand-in, real clock and timers, the call pools.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <chrono>
#include <memory>

#include "model/clock.h"
#include "model/core_services.h"
#include "model/model_environment.h"
#include "platform/desktop_notifications.h"
#include "platform/network_monitor.h"
#include "platform/push_manager.h"
#include "platform/push_registrar.h"
#include "platform/secret_service_keychain.h"

namespace varnel::app::program {

// Where the program keeps its settings: $XDG_CONFIG_HOME/de.varnel.support/support.conf.
QString settingsPath();

// The credential items a start reads, for the thread that reads them ahead, none when the file
// holds no accounts or cannot be read. The active account's token: its key is stored as it is,
// so this needs only the settings file in `settingsFile`.
QStringList activeTokenName(const QString& settingsFile);
// The token of every account stored there, the active one first; this reads the store through
// the core.
QStringList tokenNamesToPrefetch(const QString& settingsFile);

// Owns every object the model environment points to. Main thread; made after the
// QApplication and destroyed before it.
class ProgramEnvironment {
 public:
  // `settingsFile` empty: settingsPath(). `keychain`: the credential store, null for the
  // desktop's Secret Service read directly; it must outlive the environment.
  explicit ProgramEnvironment(const QString& settingsFile = {},
                              platform::Keychain* keychain = nullptr);
  ~ProgramEnvironment();
  ProgramEnvironment(const ProgramEnvironment&) = delete;
  ProgramEnvironment& operator=(const ProgramEnvironment&) = delete;

  model::ModelEnvironment env();
  // Waits at most `grace` for the agent's writes still running; whether they all ended.
  bool waitForWrites(std::chrono::milliseconds grace);
  // Waits at most `grace` for the other core calls still running; whether they all ended.
  bool waitForCalls(std::chrono::milliseconds grace);
  QSettings& settings() { return settings_; }
  platform::NetworkMonitor& network() { return network_; }
  platform::PushManager& push() { return push_; }

 private:
  model::BoundCoreServices core_;
  platform::SecretServiceKeychain ownKeychain_;
  platform::Keychain* keychain_;
  QSettings settings_;
  platform::NetworkMonitor network_;
  platform::PlatformPushRegistrar registrar_;
  platform::DesktopNotifications notifier_;
  platform::PushManager push_;
  model::SteadyClock clock_;
  model::QtTimerSource timers_;
  std::unique_ptr<QThreadPool> pool_;
  std::unique_ptr<QThreadPool> writePool_;
  std::unique_ptr<QThreadPool> picturePool_;
};

}  // namespace varnel::app::program

// ModelEnvironment: everything the session model touches, injected (real in main, fakes in tests).
#pragma once

#include <QSettings>
#include <QString>
#include <QThreadPool>
#include <functional>

#include "model/clock.h"
#include "model/core_services.h"
#include "platform/keychain.h"
#include "platform/network_monitor.h"
#include "platform/push_manager.h"

namespace varnel::app::model {

// Web pictures of articles fetched at once, in the whole program.
inline constexpr int kPictureFetches = 4;

// Every pointer must outlive the model; none is owned by it. `network` may be null (then the
// model stays online). Functions are called on the main thread, except `deviceName`, which the
// call pool may call too.
struct ModelEnvironment {
  CoreServices* core = nullptr;
  platform::Keychain* keychain = nullptr;
  QSettings* settings = nullptr;
  platform::NetworkMonitor* network = nullptr;
  platform::PushManager* push = nullptr;
  MonotonicClock* clock = nullptr;
  TimerSource* timers = nullptr;
  // Core calls only; its threads may block for minutes.
  QThreadPool* pool = nullptr;
  // Web pictures of articles only, kPictureFetches threads (makeLanePool): a slow picture server
  // never holds up anything else. Null: no picture is fetched.
  QThreadPool* picturePool = nullptr;
  // Every write the agent started (reply, note, upload, session actions, presence, management,
  // vote, sign-out), apart from the reads of `pool`; null: `pool`.
  QThreadPool* writePool = nullptr;
  // Whether the application is in front (gates polling).
  std::function<bool()> appActive = [] { return true; };
  // One diagnostic line, taken literally; never a secret.
  std::function<void(const QString& line)> log;
  // The name this device registers under.
  std::function<QString()> deviceName;
  // Where downloaded attachments go.
  std::function<QString()> attachmentDirectory;
};

}  // namespace varnel::app::model

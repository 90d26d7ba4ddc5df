// A ModelEnvironment for tests, owning its fakes: fake core services (real account store),
// in-memory keychain, settings in a temporary INI file, push adapter over test doubles, fake
// clock, its own call pools and a recorded log.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>
#include <memory>

#include "fakes/fake_clock.h"
#include "fakes/fake_core_services.h"
#include "fakes/memory_keychain.h"
#include "fakes/recording_notifier.h"
#include "fakes/test_push_registrar.h"
#include "model/bg_call.h"
#include "model/bounded_lane.h"
#include "model/model_environment.h"
#include "platform/push_manager.h"

namespace varnel::testing {

class ModelTestEnvironment {
 public:
  ModelTestEnvironment()
      : settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat),
        push(registrar, notifier),
        pool(app::model::makeCallPool()),
        writePool(app::model::makeCallPool()),
        picturePool(app::model::makeLanePool(app::model::kPictureFetches)) {
    push.setLogSink([this](const QString& line) { logLines.append(line); });
  }
  // Waits for calls still on the pools; release held fake calls before.
  ~ModelTestEnvironment() {
    writePool->waitForDone();
    pool->waitForDone();
    picturePool->waitForDone();
  }

  app::model::ModelEnvironment env() {
    app::model::ModelEnvironment e;
    e.core = &core;
    e.keychain = &keychain;
    e.settings = &settings;
    e.network = nullptr;
    e.push = &push;
    e.clock = &clock;
    e.timers = &clock;
    e.pool = pool.get();
    e.writePool = writeLane ? writePool.get() : nullptr;
    e.picturePool = picturePool.get();
    e.appActive = [this] { return appActive; };
    e.log = [this](const QString& line) { logLines.append(line); };
    e.deviceName = [] { return QStringLiteral("testrechner"); };
    e.attachmentDirectory = [this] { return dir.filePath(QStringLiteral("Anhaenge")); };
    return e;
  }

  // Runs posted main-thread work until `done` holds or `timeoutMs` passed (real time: results
  // come back from the pool).
  template <typename Pred>
  bool waitFor(Pred done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > timeoutMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  // Runs posted tasks and waits for the calls they start, until both are quiet. Never while a
  // fake call is held.
  void settle() {
    for (int round = 0; round < 20; ++round) {
      writePool->waitForDone();
      pool->waitForDone();
      picturePool->waitForDone();
      QCoreApplication::sendPostedEvents();
    }
  }

  QTemporaryDir dir;
  FakeCoreServices core;
  MemoryKeychain keychain;
  QSettings settings;
  TestPushRegistrar registrar;
  RecordingNotifier notifier;
  app::platform::PushManager push;
  FakeClock clock;
  bool appActive = true;
  QStringList logLines;
  std::unique_ptr<QThreadPool> pool;
  // The agent's writes on a pool of their own, as in the program; set before env(). Off, they
  // share `pool`.
  bool writeLane = false;
  std::unique_ptr<QThreadPool> writePool;
  // Web pictures, as in the program.
  std::unique_ptr<QThreadPool> picturePool;
};

}  // namespace varnel::testing

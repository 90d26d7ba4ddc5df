/*
 * Owns the objects the model works with and hands them out in one ModelEnvironment as raw
 * pointers, so this object must outlive whatever uses them. Two free functions work out, from the
 * accounts text in the settings file, which credential items to read ahead. Calls are spread over
 * three pools; the one for writes is awaited apart from the other two, which share a single grace.
 */
#include "program/program_environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>
#include <QSysInfo>

#include "model/bg_call.h"
#include "model/bounded_lane.h"
#include "platform/attachment_directory.h"
#include "platform/system_log.h"

namespace varnel::app::program {

QString settingsPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("de.varnel.support/support.conf"));
}

namespace {

// Opens a QSettings of its own, so a thread reading ahead shares no object with settings_. A
// missing file or key gives empty text.
QString storeText(const QString& settingsFile) {
  const QSettings settings(settingsFile, QSettings::IniFormat);
  return settings.value(QStringLiteral("support.accounts")).toString();
}

}  // namespace

QStringList activeTokenName(const QString& settingsFile) {
  // Text that does not parse gives an empty object, whose missing value then fails the isString()
  // check.
  const QJsonValue active = QJsonDocument::fromJson(storeText(settingsFile).toUtf8())
                                .object()
                                .value(QLatin1String("active"));
  if (!active.isString() || active.toString().isEmpty()) return {};
  return {platform::tokenItemName(active.toString())};
}

QStringList tokenNamesToPrefetch(const QString& settingsFile) {
  const QString text = storeText(settingsFile);
  if (text.isEmpty()) return {};
  model::BoundCoreServices core;
  const auto store = core.accountsFromJson(text);
  QStringList names;
  if (const auto active = store->active()) names.append(platform::tokenItemName(active->key));
  for (const auto& account : store->list()) {
    const QString name = platform::tokenItemName(account.key);
    // The active account can turn up again in the list. With A, B and C stored and B active, the
    // names come out as B, A, C.
    if (!names.contains(name)) names.append(name);
  }
  return names;
}

// Members initialise in the order the class declares them, so the registrar and notifier must stay
// declared ahead of the push manager built from them.
ProgramEnvironment::ProgramEnvironment(const QString& settingsFile, platform::Keychain* keychain)
    : keychain_(keychain != nullptr ? keychain : &ownKeychain_),
      settings_(settingsFile.isEmpty() ? settingsPath() : settingsFile, QSettings::IniFormat),
      push_(registrar_, notifier_),
      pool_(model::makeCallPool()),
      writePool_(model::makeCallPool()),
      picturePool_(model::makeLanePool(model::kPictureFetches)) {}

bool ProgramEnvironment::waitForWrites(std::chrono::milliseconds grace) {
  return writePool_->waitForDone(int(grace.count()));
}

bool ProgramEnvironment::waitForCalls(std::chrono::milliseconds grace) {
  QElapsedTimer waited;
  waited.start();
  if (!pool_->waitForDone(int(grace.count()))) return false;
  // The pictures get what the first wait left: of 1500 ms with 1100 used, 400. The floor of 0
  // matters, as -1 would make waitForDone() wait without limit.
  return picturePool_->waitForDone(int(std::max<qint64>(0, grace.count() - waited.elapsed())));
}

// Core calls still running finish on the pools before the objects they report to go.
ProgramEnvironment::~ProgramEnvironment() {
  // These waits have no limit. runProgram() leaves through _Exit when its graces run out, and so
  // does not come here with a call still hanging.
  writePool_->waitForDone();
  pool_->waitForDone();
  picturePool_->waitForDone();
}

model::ModelEnvironment ProgramEnvironment::env() {
  model::ModelEnvironment e;
  e.core = &core_;
  e.keychain = keychain_;
  e.settings = &settings_;
  e.network = &network_;
  e.push = &push_;
  e.clock = &clock_;
  e.timers = &timers_;
  e.pool = pool_.get();
  e.writePool = writePool_.get();
  e.picturePool = picturePool_.get();
  e.appActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
  e.log = [](const QString& line) { platform::writeSystemLog(line); };
  e.deviceName = [] { return QSysInfo::machineHostName(); };
  e.attachmentDirectory = [] { return platform::attachmentDirectory(); };
  return e;
}

}  // namespace varnel::app::program

/*
 * Keeps an autostart entry on disk and a start-minimised option in the settings. The entry file is
 * the only record of whether login start is on: state() parses it on each query and sorts it into
 * one of four cases, and the public queries compare against that. set() writes or deletes the
 * file. What entryText() produces must be read back by state() as enabled, so the two have to
 * change together.
 */
#include "platform/login_item.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "common/main_thread.h"
#include "platform/desktop_entry.h"
#include "platform/system_log.h"

namespace varnel::app::platform {

namespace {

bool isFalse(const QString& value) {
  return value.trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}
// isTrue() and isFalse() are not opposites: a missing key reads as an empty string and is neither.
// An entry without the two switch keys thus counts as switched on.
bool isTrue(const QString& value) {
  return value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool samePath(const QString& a, const QString& b) {
  // canonicalFilePath() resolves symbolic links but is empty for a missing file. Without the
  // existence checks, two different missing paths would compare equal.
  if (QFileInfo(a).canonicalFilePath() == QFileInfo(b).canonicalFilePath() &&
      QFileInfo::exists(a) && QFileInfo::exists(b)) {
    return true;
  }
  // Compares by text when the files do not settle it: /opt/a/../b matches /opt/b.
  return QDir::cleanPath(a) == QDir::cleanPath(b);
}

}  // namespace

// `settings` is kept by reference and must outlive this object. An empty `log` is replaced here,
// so log_ can be called without a check.
LoginItem::LoginItem(QString autostartDirectory, QString program, QSettings& settings,
                     bool launchedAtLogin, LogSink log)
    : directory_(std::move(autostartDirectory)),
      program_(std::move(program)),
      settings_(settings),
      launchedAtLogin_(launchedAtLogin),
      log_(log ? std::move(log) : LogSink(&writeSystemLog)) {}

QString LoginItem::defaultAutostartDirectory() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("autostart"));
}

QString LoginItem::entryPath() const {
  return QDir(directory_).filePath(QLatin1String(kEntryName));
}

LoginItem::State LoginItem::state() const {
  VARNEL_ASSERT_MAIN_THREAD();
  QFile file(entryPath());
  // A file that exists but cannot be read also counts as absent.
  if (!file.open(QIODevice::ReadOnly)) return State::absent;
  // An autostart entry is a few hundred bytes; anything far larger is not ours.
  const QByteArray bytes = file.read(64 * 1024);
  const auto keys = desktop_entry::readGroup(QString::fromUtf8(bytes));
  // A missing Exec key gives an empty list, and broken quoting gives none; both end up as foreign
  // below.
  const auto arguments = desktop_entry::execArguments(keys.value(QStringLiteral("Exec")));
  // A moved build leaves an entry that starts nothing: not ours, so not enabled.
  if (!arguments || arguments->isEmpty() || !samePath(arguments->first(), program_)) {
    return State::foreign;
  }
  // Tested only after the program matched, so a switched-off entry for another program is foreign,
  // not blocked by the user.
  if (isTrue(keys.value(QStringLiteral("Hidden"))) ||
      isFalse(keys.value(QStringLiteral("X-GNOME-Autostart-enabled")))) {
    return State::blocked;
  }
  return State::enabled;
}

bool LoginItem::isEnabled() const {
  return state() == State::enabled;
}

bool LoginItem::isBlockedByUser() const {
  return state() == State::blocked;
}

bool LoginItem::startsMinimized() const {
  VARNEL_ASSERT_MAIN_THREAD();
  return settings_.value(QLatin1String(kStartMinimizedKey), false).toBool();
}

void LoginItem::setStartsMinimized(bool on) {
  VARNEL_ASSERT_MAIN_THREAD();
  settings_.setValue(QLatin1String(kStartMinimizedKey), on);
}

bool LoginItem::shouldStartMinimized() const {
  VARNEL_ASSERT_MAIN_THREAD();
  // isEnabled() reads the file, so it is asked only when the option is on.
  return startsMinimized() && isEnabled() && launchedAtLogin_;
}

// For the program /opt/my app/v the line becomes Exec="/opt/my app/v" --autostart. A '%' in the
// path does no harm, because the single arg() call does not scan the text it inserts.
QString LoginItem::entryText() const {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=VARNEL Support\n"
             "Exec=%1\n"
             "Icon=de.varnel.support\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(desktop_entry::execValue({program_, QLatin1String(kAutostartArgument)}));
}

bool LoginItem::set(bool on) {
  VARNEL_ASSERT_MAIN_THREAD();
  QString error;
  if (on) {
    // Only an enabled entry is left alone. A blocked or foreign one is overwritten, so switching
    // on here also lifts a block the user set on the desktop.
    if (isEnabled()) return true;
    QSaveFile file(entryPath());
    // The folder must exist before open(), since QSaveFile writes a temporary file next to the
    // target. The entry is replaced only by commit(); a failure before that leaves the old one in
    // place.
    if (!QDir().mkpath(directory_)) {
      error = QStringLiteral("Ordner %1 lässt sich nicht anlegen").arg(directory_);
    } else if (!file.open(QIODevice::WriteOnly) || file.write(entryText().toUtf8()) < 0 ||
               !file.commit()) {
      error = file.errorString();
    }
  } else {
    QFile file(entryPath());
    // Removes whatever stands at the path, foreign and blocked entries included. A missing file
    // counts as success.
    if (file.exists() && !file.remove()) error = file.errorString();
  }
  if (error.isEmpty()) return true;
  log_(QStringLiteral("[VRN] Anmeldeobjekt ") +
       (on ? QStringLiteral("eintragen") : QStringLiteral("austragen")) +
       QStringLiteral(" fehlgeschlagen: ") + error);
  return false;
}

}  // namespace varnel::app::platform

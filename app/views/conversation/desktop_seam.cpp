// The desktop seam: open with the desktop's opener program, reveal over D-Bus.
#include "views/conversation/desktop_seam.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThreadPool>
#include <memory>
#include <utility>

#include "views/conversation/open_rule.h"

namespace varnel::app::views {
namespace {

// Not owned; null means that desktop() uses the system one.
Desktop* g_replacement = nullptr;

// Runs the opener on `target` without waiting for it; `failed` when it cannot start, or ends
// with a failure (no application for the type, none that started) within `window`.
void runOpener(const QString& opener, std::chrono::milliseconds window, const QUrl& target,
               std::function<void()> failed) {
  // Owned by the application: an opener that waits for the application it started may outlive
  // every view.
  auto* process = new QProcess(QCoreApplication::instance());
  process->setProgram(opener);
  process->setArguments(
      {target.isLocalFile() ? target.toLocalFile() : target.toString(QUrl::FullyEncoded)});
  // QProcess would otherwise set up pipes and buffer output that nothing here reads.
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  // Both handlers below hold a copy of `fail`, so the callback sits behind a shared pointer.
  // Taking it out before running it means that a second call finds it empty, even one made from
  // inside the callback.
  auto report = std::make_shared<std::function<void()>>(std::move(failed));
  const auto fail = [report] {
    if (auto run = std::exchange(*report, nullptr)) run();
  };
  QElapsedTimer running;
  running.start();
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, fail](QProcess::ProcessError error) {
                     // Any other error is followed by finished().
                     if (error != QProcess::FailedToStart) return;
                     fail();
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::finished, process,
                   [process, fail, running, window](int code, QProcess::ExitStatus status) {
                     // A crash counts as a failure like a non-zero code. With the default window
                     // of 10 s, code 3 after 200 ms is reported, while code 1 after 15 minutes is
                     // not.
                     const bool openedNothing = status != QProcess::NormalExit || code != 0;
                     if (openedNothing && running.elapsed() <= window.count()) fail();
                     process->deleteLater();
                   });
  // Started last, so the handlers are in place even if the start fails at once.
  process->start();
}

}  // namespace

SystemDesktop::SystemDesktop(QString opener, std::chrono::milliseconds launchWindow)
    : opener_(std::move(opener)), launchWindow_(launchWindow) {}

void SystemDesktop::openFile(const QUrl& file, std::function<void()> failed) {
  runOpener(opener_, launchWindow_, file, std::move(failed));
}

void SystemDesktop::showInFolder(const QUrl& file, std::function<void()> failed) {
  const QUrl folder = QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems takes a list of URIs and a startup id; the id is left empty.
  call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Captures copies and not `this`, because the reply may come long after this method has
  // returned. For /home/a/x.pdf the fallback opens /home/a.
  const auto openFolder = [opener = opener_, window = launchWindow_, folder, failed] {
    runOpener(opener, window, folder, failed);
  };
  if (!bus.isConnected()) {
    openFolder();
    return;
  }
  // The call returns at once and the watcher delivers the reply later. It has no parent, so its
  // own handler deletes it.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [openFolder](QDBusPendingCallWatcher* done) {
                     if (done->isError()) openFolder();
                     done->deleteLater();
                   });
}

Desktop& desktop() {
  if (g_replacement) return *g_replacement;
  // Built on the first call that finds no replacement, then kept for the rest of the process.
  static SystemDesktop system;
  return system;
}

void setDesktop(Desktop* replacement) {
  g_replacement = replacement;
}

QString revealText() {
  return QStringLiteral("Im Dateimanager zeigen");
}

QString noApplicationText(const QUrl& file) {
  return QStringLiteral("Keine Anwendung kann „") + file.fileName() + QStringLiteral("“ öffnen.");
}

QString notShownText(const QUrl& file) {
  return QStringLiteral("„") + file.fileName() +
         QStringLiteral(
             "“ konnte nicht im Dateimanager gezeigt werden: kein Dateimanager verfügbar.");
}

void handOver(const QUrl& file, bool revealOnly, HandOverFailed failed) {
  // Kept as a callable because it serves three times: for `revealOnly`, for files the check
  // refuses to open, and as the offer after a failed opening.
  const auto show = [file, failed] {
    desktop().showInFolder(file, [file, failed] {
      // The second argument is empty: showing has just failed, so there is nothing left to offer.
      if (failed) failed(notShownText(file), {});
    });
  };
  if (revealOnly) {
    show();
    return;
  }
  // The content check reads the file: off the main thread, back to it for the desktop.
  QThreadPool::globalInstance()->start([file, show, failed] {
    const bool reveal = revealInsteadOfOpen(file.toLocalFile());
    // Called from a pool thread, this queues the lambda to the application object's thread.
    // desktop() is looked up there, just before use, so a replacement is neither read nor used off
    // the main thread.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [file, reveal, show, failed] {
      if (reveal) {
        show();
        return;
      }
      desktop().openFile(file, [file, show, failed] {
        // Passing `show` lets the user's acceptance run the same reveal, which reports its own
        // failure through `failed`.
        if (failed) failed(noApplicationText(file), show);
      });
    });
  });
}

}  // namespace varnel::app::views

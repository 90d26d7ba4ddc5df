// The desktop seam: open with QDesktopServices, reveal over D-Bus.
#include "views/conversation/desktop_seam.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QThreadPool>

#include "views/conversation/open_rule.h"

namespace varnel::app::views {
namespace {

Desktop* g_replacement = nullptr;

}  // namespace

SystemDesktop::SystemDesktop(Opener opener) : opener_(std::move(opener)) {
  if (!opener_) opener_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool SystemDesktop::openFile(const QUrl& file) {
  return opener_(file);
}

void SystemDesktop::showInFolder(const QUrl& file, std::function<void()> failed) {
  const QUrl folder = QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
  QDBusConnection bus = QDBusConnection::sessionBus();
  Opener opener = opener_;
  const auto openFolder = [opener, folder, failed] {
    if (!opener(folder) && failed) failed();
  };
  if (!bus.isConnected()) {
    openFolder();
    return;
  }
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [openFolder](QDBusPendingCallWatcher* done) {
                     if (done->isError()) openFolder();
                     done->deleteLater();
                   });
}

Desktop& desktop() {
  if (g_replacement) return *g_replacement;
  static SystemDesktop system;
  return system;
}

void setDesktop(Desktop* replacement) {
  g_replacement = replacement;
}

QString handOverFailedText(const QUrl& file, bool onlyShown) {
  const QString name = QStringLiteral("„") + file.fileName() + QStringLiteral("“");
  if (onlyShown) {
    return name + QStringLiteral(
                      " konnte nicht im Dateimanager gezeigt werden: kein Dateimanager verfügbar.");
  }
  return name +
         QStringLiteral(
             " konnte nicht geöffnet werden: kein Programm und kein Dateimanager verfügbar.");
}

void handOver(const QUrl& file, bool revealOnly, std::function<void(const QString&)> failed) {
  // `onlyShown`: the file was never tried with an application.
  const auto show = [file, failed](bool onlyShown) {
    desktop().showInFolder(file, [file, onlyShown, failed] {
      if (failed) failed(handOverFailedText(file, onlyShown));
    });
  };
  if (revealOnly) {
    show(true);
    return;
  }
  // The content check reads the file: off the main thread, back to it for the desktop.
  QThreadPool::globalInstance()->start([file, show] {
    const bool reveal = revealInsteadOfOpen(file.toLocalFile());
    QMetaObject::invokeMethod(QCoreApplication::instance(), [file, reveal, show] {
      if (reveal) {
        show(true);
      } else if (!desktop().openFile(file)) {
        show(false);
      }
    });
  });
}

}  // namespace varnel::app::views

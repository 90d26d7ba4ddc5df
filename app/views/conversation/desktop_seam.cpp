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

void SystemDesktop::showInFolder(const QUrl& file) {
  const QUrl folder = QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    opener_(folder);
    return;
  }
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  Opener opener = opener_;
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [opener, folder](QDBusPendingCallWatcher* done) {
                     if (done->isError()) opener(folder);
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

void handOver(const QUrl& file, bool revealOnly) {
  if (revealOnly) {
    desktop().showInFolder(file);
    return;
  }
  // The content check reads the file: off the main thread, back to it for the desktop.
  QThreadPool::globalInstance()->start([file] {
    const bool reveal = revealInsteadOfOpen(file.toLocalFile());
    QMetaObject::invokeMethod(QCoreApplication::instance(), [file, reveal] {
      if (reveal || !desktop().openFile(file)) desktop().showInFolder(file);
    });
  });
}

}  // namespace varnel::app::views

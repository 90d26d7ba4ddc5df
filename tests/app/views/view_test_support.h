// Helpers of the widget tests: screenshots into the build folder and waiting on the event loop.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>

namespace varnel::testing {

// Grabs `widget` into <build>/screenshots/<name>.png; returns the file's path (empty on failure).
inline QString saveScreenshot(QWidget* widget, const QString& name) {
  const QDir dir(QStringLiteral(VARNEL_SCREENSHOT_DIR));
  if (!dir.mkpath(QStringLiteral("."))) return {};
  const QString path = dir.filePath(name + QStringLiteral(".png"));
  return widget->grab().save(path) ? path : QString();
}

// Runs the event loop until `done` holds or `timeoutMs` passed.
template <typename Pred>
bool processUntil(Pred done, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace varnel::testing

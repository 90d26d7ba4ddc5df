// Helpers of the widget tests: screenshots into the build folder, a dark palette, typing, and
// waiting on the event loop.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPalette>
#include <QString>
#include <QTest>
#include <QWidget>

namespace varnel::testing {

// Grabs `widget` into <build>/screenshots/<name>.png; returns the file's path (empty on failure).
inline QString saveScreenshot(QWidget* widget, const QString& name) {
  const QDir dir(QStringLiteral(VARNEL_SCREENSHOT_DIR));
  if (!dir.mkpath(QStringLiteral("."))) return {};
  const QString path = dir.filePath(name + QStringLiteral(".png"));
  return widget->grab().save(path) ? path : QString();
}

// A dark desktop palette, as a dark theme would hand it to the application.
inline QPalette darkPalette() {
  QPalette dark;
  const QColor window(0x2B, 0x2B, 0x2B), text(0xE6, 0xE6, 0xE6);
  dark.setColor(QPalette::Window, window);
  dark.setColor(QPalette::WindowText, text);
  dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
  dark.setColor(QPalette::AlternateBase, window);
  dark.setColor(QPalette::Text, text);
  dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::ButtonText, text);
  dark.setColor(QPalette::Light, QColor(0x45, 0x45, 0x45));
  dark.setColor(QPalette::Midlight, QColor(0x3C, 0x3C, 0x3C));
  dark.setColor(QPalette::Mid, QColor(0x25, 0x25, 0x25));
  dark.setColor(QPalette::Dark, QColor(0x1A, 0x1A, 0x1A));
  dark.setColor(QPalette::Shadow, Qt::black);
  dark.setColor(QPalette::PlaceholderText, QColor(0x8C, 0x8C, 0x8C));
  const QColor disabled(0x7A, 0x7A, 0x7A);
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    dark.setColor(QPalette::Disabled, role, disabled);
  return dark;
}

// Types `text` into `widget` as key presses, one character at a time (QTest::keyClicks aborts on
// non-ASCII); a line break is Return with `breakModifiers` (Shift+Return in the composer).
inline void typeText(QWidget* widget, const QString& text,
                     Qt::KeyboardModifiers breakModifiers = Qt::NoModifier) {
  widget->setFocus();
  for (const QChar c : text) {
    if (c == u'\n') {
      QTest::keyClick(widget, Qt::Key_Return, breakModifiers);
    } else {
      QTest::sendKeyEvent(QTest::KeyAction::Click, widget, Qt::Key_unknown, QString(c),
                          Qt::NoModifier);
    }
  }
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

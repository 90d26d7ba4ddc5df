// Helpers of the widget tests: screenshots into the build folder, a dark palette, typing, walking
// the Tab order, and waiting on the event loop.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QList>
#include <QPalette>
#include <QString>
#include <QStringList>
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

// The Tab order as the agent meets it: presses Tab (Shift+Tab unless `forward`) on the focus
// widget until the focus is back where it started, at most `limit` times. The widgets the focus
// went to, in that order, the start last when the walk came round. The window must be active.
inline QList<QWidget*> tabWalk(bool forward, int limit = 100) {
  QList<QWidget*> visited;
  QWidget* const start = QApplication::focusWidget();
  QWidget* focus = start;
  while (focus && visited.size() < limit) {
    if (forward) {
      QTest::keyClick(focus, Qt::Key_Tab);
    } else {
      QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
    }
    focus = QApplication::focusWidget();
    if (!focus) break;
    visited.append(focus);
    if (focus == start) break;
  }
  return visited;
}

// What Shift+Tab visits when Tab visited `forward` and came round: the same widgets the other
// way, the start last.
inline QList<QWidget*> reversedWalk(const QList<QWidget*>& forward) {
  if (forward.isEmpty()) return {};
  QList<QWidget*> back(forward.rbegin() + 1, forward.rend());
  back.append(forward.last());
  return back;
}

// The names `nameOf` gives the widgets of a walk; a name that neighbours repeat counts once (the
// segments of one control).
template <typename NameOf>
QStringList walkNames(const QList<QWidget*>& walk, NameOf nameOf) {
  QStringList names;
  for (QWidget* widget : walk) {
    const QString name = nameOf(widget);
    if (names.isEmpty() || names.last() != name) names.append(name);
  }
  return names;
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

// The baselines' window: a QMainWindow with what the program's window has around its content
// (the menu bar with its two actions), 920 × 600, shown.
#pragma once

#include <QMainWindow>
#include <QMenuBar>
#include <QString>

inline void showBareWindow(QMainWindow& window, const QString& title) {
  window.setWindowTitle(title);
  QMenu* menu = window.menuBar()->addMenu(QStringLiteral("VARNEL Support"));
  menu->addAction(QStringLiteral("Einstellungen …"))
      ->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
  menu->addSeparator();
  menu->addAction(QStringLiteral("Beenden"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
  window.resize(920, 600);
  window.show();
}

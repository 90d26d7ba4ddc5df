// The baseline: a bare QApplication with one QMainWindow that has what the program's window has
// around its content (the Fusion style, the menu bar with its two actions), reporting its first
// paint.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyleFactory>

#include "expose_reporter.h"

int main(int argc, char* argv[]) {
  reportMain();
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  ExposeReporter reporter;
  app.installEventFilter(&reporter);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("bare"));
  QMenu* menu = window.menuBar()->addMenu(QStringLiteral("VARNEL Support"));
  menu->addAction(QStringLiteral("Einstellungen …"))
      ->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
  menu->addSeparator();
  menu->addAction(QStringLiteral("Beenden"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
  window.resize(920, 600);
  window.show();
  return QApplication::exec();
}

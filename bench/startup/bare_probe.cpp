// The baseline: a bare QApplication with one QMainWindow that has what the program's window has
// around its content (the Fusion style, the menu bar with its two actions), reporting its first
// paint.
#include <QApplication>
#include <QMainWindow>
#include <QStyleFactory>

#include "bare_window.h"
#include "expose_reporter.h"

int main(int argc, char* argv[]) {
  reportMain();
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  ExposeReporter reporter;
  app.installEventFilter(&reporter);
  QMainWindow window;
  showBareWindow(window, QStringLiteral("bare"));
  return QApplication::exec();
}

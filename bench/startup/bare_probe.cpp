// The baseline: a bare QApplication with one QMainWindow, reporting its first exposure.
#include <QApplication>
#include <QMainWindow>
#include <QStyleFactory>

#include "expose_reporter.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  ExposeReporter reporter;
  app.installEventFilter(&reporter);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.resize(920, 600);
  window.show();
  return QApplication::exec();
}

// Program entry: the application object, the real environment and the shell.
#include <QApplication>
#include <QStyleFactory>

#include "program/program_environment.h"
#include "views/common/symbols.h"
#include "views/shell/shell.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setApplicationName(QStringLiteral("VARNEL Support"));
  QApplication::setDesktopFileName(QStringLiteral("de.varnel.support"));
  QApplication::setWindowIcon(varnel::app::views::appIcon());

  varnel::app::program::ProgramEnvironment environment;
  varnel::app::views::Shell shell(environment.env());
  QObject::connect(&shell, &varnel::app::views::Shell::quitRequested, &app, &QApplication::quit,
                   Qt::QueuedConnection);
  QObject::connect(&app, &QApplication::aboutToQuit, &shell, &varnel::app::views::Shell::shutdown);
  shell.start();
  return QApplication::exec();
}

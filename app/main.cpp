// Program entry: the application object, the real environment and the shell.
#include <QApplication>
#include <QStyleFactory>

#include "program/program_environment.h"
#include "program/single_instance.h"
#include "views/common/symbols.h"
#include "views/shell/shell.h"

using varnel::app::platform::LoginItem;

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setApplicationName(QStringLiteral("VARNEL Support"));
  QApplication::setDesktopFileName(QStringLiteral("de.varnel.support"));
  QApplication::setWindowIcon(varnel::app::views::appIcon());

  // A second start raises the first copy and ends.
  varnel::app::program::SingleInstance instance;
  if (!instance.claim()) return instance.activateFirst() ? 0 : 1;

  varnel::app::program::ProgramEnvironment environment;
  varnel::app::views::ShellOptions options;
  options.program = QCoreApplication::applicationFilePath();
  options.launchedAtLogin =
      QCoreApplication::arguments().contains(QLatin1String(LoginItem::kAutostartArgument));
  varnel::app::views::Shell shell(environment.env(), options);
  QObject::connect(&shell, &varnel::app::views::Shell::quitRequested, &app, &QApplication::quit,
                   Qt::QueuedConnection);
  QObject::connect(&app, &QApplication::aboutToQuit, &shell, &varnel::app::views::Shell::shutdown);
  QObject::connect(&instance, &varnel::app::program::SingleInstance::activateRequested, &shell,
                   &varnel::app::views::Shell::raise);
  shell.start();
  return QApplication::exec();
}

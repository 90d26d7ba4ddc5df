// The program exactly as main() runs it, reporting when main() was entered, its first painted
// window and, with VARNEL_PROBE_MAIN=1, the main screen ("main-screen").
#include <QApplication>
#include <cstdio>

#include "expose_reporter.h"
#include "model/session_model.h"
#include "program/program_main.h"
#include "views/shell/shell.h"

int main(int argc, char* argv[]) {
  reportMain();
  ExposeReporter* reporter = nullptr;
  const int code =
      varnel::app::program::runProgram(argc, argv, [&reporter](varnel::app::views::Shell& shell) {
        reporter = new ExposeReporter(&shell);
        qApp->installEventFilter(reporter);
        if (qEnvironmentVariableIntValue("VARNEL_PROBE_MAIN") != 1) return;
        auto& model = shell.model();
        QObject::connect(&model, &varnel::app::model::SessionModel::phaseChanged, &shell, [&model] {
          if (model.phase() != varnel::app::model::SessionModel::Phase::main) return;
          std::printf("main-screen %.3f\n", monotonicMs());
          std::fflush(stdout);
        });
      });
  return code;
}

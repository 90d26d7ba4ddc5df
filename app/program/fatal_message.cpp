#include "program/fatal_message.h"

#include <QMessageBox>

#include "program/quit_signals.h"

namespace varnel::app::program {

void showFatalMessage(const QString& text, QuitSignals* quitSignals) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("VARNEL Support"),
                  QStringLiteral("VARNEL Support muss beendet werden."), QMessageBox::Ok);
  box.setInformativeText(text);
  // The reason can be copied into a report.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  // In front of the splash, which may be all there is on screen.
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  // The application's own quit does nothing before its event loop runs, as it may here.
  if (quitSignals != nullptr) {
    QObject::connect(quitSignals, &QuitSignals::quitRequested, &box, &QMessageBox::reject);
  }
  box.exec();
}

bool fatalMessageCanBeSeen(const QString& platformName) {
  return platformName != QLatin1String("offscreen") && platformName != QLatin1String("minimal");
}

}  // namespace varnel::app::program

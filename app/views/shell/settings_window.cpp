#include "views/shell/settings_window.h"

#include <QVBoxLayout>

#include "views/shell/places.h"

namespace varnel::app::views {

SettingsWindow::SettingsWindow(model::SessionModel& model, platform::LoginItem& loginItem,
                               QWidget* parent)
    : QWidget(parent, Qt::Window), content_(places::makeSettings(model, loginItem, this)) {
  setWindowTitle(QStringLiteral("Einstellungen"));
  setAccessibleName(QStringLiteral("Einstellungen"));
  setAttribute(Qt::WA_QuitOnClose, false);
  setFixedSize(kWidth, kHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content_);
}

}  // namespace varnel::app::views

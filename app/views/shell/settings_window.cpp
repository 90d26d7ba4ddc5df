#include "views/shell/settings_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "views/shell/places.h"

namespace varnel::app::views {

SettingsWindow::SettingsWindow(model::SessionModel& model, platform::LoginItem& loginItem,
                               QWidget* parent)
    : QWidget(parent, Qt::Window),
      model_(model),
      loginItem_(loginItem),
      content_(places::makeSettings(model, loginItem, this)) {
  setWindowTitle(QStringLiteral("Einstellungen"));
  setAccessibleName(QStringLiteral("Einstellungen"));
  setAttribute(Qt::WA_QuitOnClose, false);
  setFixedSize(kWidth, kHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content_);
}

void SettingsWindow::setVisible(bool visible) {
  if (visible && stale_ && !isVisible()) {
    // A new opening: a new view with its own state, as if the window were made anew. Swapped
    // before showing, so the old view is never shown again.
    stale_ = false;
    QWidget* old = content_;
    content_ = places::makeSettings(model_, loginItem_, this);
    delete layout()->replaceWidget(old, content_);
    delete old;
  }
  QWidget::setVisible(visible);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
  stale_ = true;
  QWidget::closeEvent(event);
}

}  // namespace varnel::app::views

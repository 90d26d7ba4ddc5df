#include "views/shell/settings_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "views/manage/canned_management.h"
#include "views/manage/department_management.h"
#include "views/settings/account_rows.h"
#include "views/settings/settings_view.h"

namespace varnel::app::views {

namespace {

// The settings view, with the management dialogs it opens over itself.
SettingsView* newSettingsView(model::SessionModel& model, platform::LoginItem& loginItem,
                              QWidget* parent) {
  const auto openManagement = [&model](SettingsView::Management which, QWidget* over) -> QDialog* {
    if (which == SettingsView::Management::canned) return new CannedManagementDialog(model, over);
    return new DepartmentManagementDialog(model, over);
  };
  return new SettingsView(model, loginItem, openManagement, parent);
}

}  // namespace

SettingsWindow::SettingsWindow(model::SessionModel& model, platform::LoginItem& loginItem,
                               QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), loginItem_(loginItem), content_(newContent()) {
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
    content_ = newContent();
    delete layout()->replaceWidget(old, content_);
    delete old;
  }
  QWidget::setVisible(visible);
}

QWidget* SettingsWindow::newContent() {
  SettingsView* view = newSettingsView(model_, loginItem_, this);
  connect(view->accountsBox(), &AccountsBox::signInOpened, this, &SettingsWindow::signInOpened);
  return view;
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
  stale_ = true;
  QWidget::closeEvent(event);
}

}  // namespace varnel::app::views

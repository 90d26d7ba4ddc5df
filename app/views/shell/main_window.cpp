/*
 * Wraps the root view in a window with one menu and turns what the user does into signals. The
 * settings action emits settingsRequested and opens nothing itself. The quit action calls close(),
 * so it runs through closeEvent like the window's own close button, and closed goes out from there
 * once the close is accepted.
 */
#include "views/shell/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>

#include "views/common/symbols.h"
#include "views/kb/article_presenter.h"
#include "views/shell/root_view.h"

namespace varnel::app::views {

MainWindow::MainWindow(model::SessionModel& model, ConversationDrafts& drafts, QWidget* parent)
    : QMainWindow(parent), root_(new RootView(model, drafts, this)) {
  setWindowTitle(QStringLiteral("VARNEL Support"));
  setWindowIcon(appIcon());
  setCentralWidget(root_);

  QMenu* menu = menuBar()->addMenu(QStringLiteral("VARNEL Support"));
  settingsAction_ = menu->addAction(QStringLiteral("Einstellungen …"));
  settingsAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
  // Application-wide, so the shortcut does not depend on this window having the focus.
  settingsAction_->setShortcutContext(Qt::ApplicationShortcut);
  settingsAction_->setMenuRole(QAction::PreferencesRole);
  connect(settingsAction_, &QAction::triggered, this, &MainWindow::settingsRequested);
  menu->addSeparator();
  quitAction_ = menu->addAction(QStringLiteral("Beenden"));
  quitAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
  quitAction_->setShortcutContext(Qt::ApplicationShortcut);
  quitAction_->setMenuRole(QAction::QuitRole);
  connect(quitAction_, &QAction::triggered, this, &MainWindow::close);
  // The actions' shortcuts work while the menu bar is hidden too.
  addAction(settingsAction_);
  addAction(quitAction_);
  // The article sheet of this window, whether the browser or the context panel opened it.
  articles_ = new ArticlePresenter(model, this);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The base class runs first because the event's accept state afterwards decides whether closed
  // is emitted.
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) Q_EMIT closed();
}

}  // namespace varnel::app::views

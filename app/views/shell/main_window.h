// The main window "VARNEL Support": the root view and the program menu.
#pragma once

#include <QMainWindow>

class QAction;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class ArticlePresenter;
class ConversationDrafts;
class RootView;

// Menu "VARNEL Support" with "Einstellungen …" (Ctrl+,) and "Beenden" (Ctrl+Q). Closing the
// window emits `closed`, which ends the program. Main thread.
class MainWindow final : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(model::SessionModel& model, ConversationDrafts& drafts, QWidget* parent = nullptr);

  RootView* rootView() const { return root_; }
  QAction* settingsAction() const { return settingsAction_; }
  QAction* quitAction() const { return quitAction_; }
  ArticlePresenter* articlePresenter() const { return articles_; }

 Q_SIGNALS:
  void settingsRequested();
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  RootView* root_;
  QAction* settingsAction_;
  QAction* quitAction_;
  ArticlePresenter* articles_;
};

}  // namespace varnel::app::views

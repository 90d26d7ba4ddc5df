// The program's shell: the one session model, the main window, the settings window, the splash
// and the tint, wired together; main() and the tests build it the same way.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "model/model_environment.h"
#include "platform/login_item.h"
#include "views/shell/settings_window.h"

namespace varnel::app::model {
class SessionModel;
}
namespace varnel::app::platform {
class PrefetchedKeychain;
}

namespace varnel::app::views {

class ConversationDrafts;
class MainWindow;
class SplashWindow;

struct ShellOptions {
  // Where the start-at-login entry goes (tests: a temporary folder).
  QString autostartDirectory = platform::LoginItem::defaultAutostartDirectory();
  // This program's path, as the entry names it.
  QString program;
  // Started with "--autostart": the one start that may be minimised.
  bool launchedAtLogin = false;
  // The model's credential store when it reads the stored tokens ahead: the start waits for its
  // first stage (the active account's token) before the model's bootstrap, behind the splash
  // when it is slow. Null: no waiting.
  platform::PrefetchedKeychain* credentials = nullptr;
  // The program's start: the core is loaded once the first window has painted (the program
  // calls firstWindowPainted), and a restore shows its splash before that. Otherwise the core
  // loads on first use.
  bool coreAfterFirstPaint = false;
};

// Everything here runs on the main thread. The environment's objects must outlive the shell.
class Shell final : public QObject {
  Q_OBJECT

 public:
  Shell(model::ModelEnvironment env, ShellOptions options = {}, QObject* parent = nullptr);
  ~Shell() override;

  // Runs the start steps once: the model's bootstrap, then the splash with the main window kept
  // back while an account is being restored, else the main window (minimised, without any
  // splash, on a minimised start). A credential store still reading ahead is waited for first;
  // when it is slow, the splash covers the wait. With coreAfterFirstPaint, a restore (the active
  // account's token was read) shows the splash first and bootstraps once the core has loaded.
  void start();
  // The first window has painted (or none will soon: a minimised start): the core loads now.
  // Once.
  void firstWindowPainted();
  // Brings the program to the front: the splash while it shows, else the main window
  // (un-minimised).
  void raise();
  // Opens the one settings window, or raises it.
  void showSettings();
  // What the program does at quit: the notification hook cleared, the model's work stopped.
  void shutdown();

  model::SessionModel& model() const { return *model_; }
  MainWindow& mainWindow() const { return *window_; }
  SplashWindow& splash() const { return *splash_; }
  // The composer's drafts, kept for the life of the program.
  ConversationDrafts& drafts() const { return *drafts_; }
  // The settings window once opened, else null.
  SettingsWindow* settingsWindow() const { return settings_; }
  platform::LoginItem& loginItem() { return loginItem_; }
  // Whether the start steps ran (they run once per process).
  bool started() const { return started_; }

 Q_SIGNALS:
  // The main window was closed: the program ends.
  void quitRequested();

 private:
  void proceed();
  void bootstrap();
  void loadCore();
  void phaseChanged();
  void applyTheme();

  model::ModelEnvironment env_;
  ShellOptions options_;
  platform::LoginItem loginItem_;
  std::unique_ptr<model::SessionModel> model_;
  // Outlives every view that shows a draft.
  std::unique_ptr<ConversationDrafts> drafts_;
  std::unique_ptr<SplashWindow> splash_;
  std::unique_ptr<MainWindow> window_;
  QPointer<SettingsWindow> settings_;
  QMetaObject::Connection tapHook_;
  bool started_ = false;
  bool minimized_ = false;
  bool shutDown_ = false;
  bool painted_ = false;
  // A restore waits behind its splash for the core.
  bool bootstrapPending_ = false;
};

}  // namespace varnel::app::views

#include "views/shell/shell.h"

#include "model/session_model.h"
#include "platform/push_manager.h"
#include "views/common/colors.h"
#include "views/common/theme.h"
#include "views/conversation/conversation_drafts.h"
#include "views/shell/main_window.h"
#include "views/shell/settings_window.h"
#include "views/shell/splash_window.h"

namespace varnel::app::views {

Shell::Shell(model::ModelEnvironment env, ShellOptions options, QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      options_(std::move(options)),
      loginItem_(options_.autostartDirectory, options_.program, *env_.settings,
                 options_.launchedAtLogin),
      model_(std::make_unique<model::SessionModel>(env_)),
      drafts_(std::make_unique<ConversationDrafts>(*model_)),
      splash_(std::make_unique<SplashWindow>()),
      window_(std::make_unique<MainWindow>(*model_, *drafts_)) {
  connect(model_.get(), &model::SessionModel::phaseChanged, this, &Shell::phaseChanged);
  connect(model_.get(), &model::SessionModel::themeAccentHexChanged, this, &Shell::applyTheme);
  connect(window_.get(), &MainWindow::settingsRequested, this, &Shell::showSettings);
  connect(window_.get(), &MainWindow::closed, this, [this] {
    if (settings_) settings_->close();
    splash_->dismiss();
    Q_EMIT quitRequested();
  });
  // A clicked notification opens its session; connected once, for the life of the shell.
  if (env_.push != nullptr) {
    tapHook_ = connect(env_.push, &platform::PushManager::tapSession, model_.get(),
                       [model = model_.get()](qint64 sessionId, std::optional<QString> host) {
                         model->openFromPush(sessionId, host);
                       });
  }
  applyTheme();
}

Shell::~Shell() {
  shutdown();
  delete settings_.data();
}

void Shell::start() {
  if (started_) return;
  started_ = true;
  const bool minimized = loginItem_.shouldStartMinimized();
  if (minimized) {
    window_->showMinimized();
  } else {
    window_->show();
    splash_->show();
  }
  model_->bootstrap();
  if (model_->phase() != model::SessionModel::Phase::loading) splash_->dismiss();
}

void Shell::raise() {
  if (SplashView* panel = splash_->panel()) {
    panel->raise();
    return;
  }
  if (window_->isMinimized()) window_->showNormal();
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void Shell::showSettings() {
  if (!settings_) settings_ = new SettingsWindow(*model_, loginItem_);
  settings_->show();
  settings_->raise();
  settings_->activateWindow();
}

void Shell::shutdown() {
  disconnect(tapHook_);
  model_->shutdown();
}

void Shell::phaseChanged() {
  if (model_->phase() != model::SessionModel::Phase::loading) splash_->dismiss();
}

void Shell::applyTheme() {
  applyTint(tintFor(model_->themeAccentHex()));
}

}  // namespace varnel::app::views

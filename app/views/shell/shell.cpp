#include "views/shell/shell.h"

#include "model/session_model.h"
#include "platform/prefetched_keychain.h"
#include "platform/push_manager.h"
#include "views/common/colors.h"
#include "views/common/theme.h"
#include "views/conversation/conversation_drafts.h"
#include "views/shell/main_window.h"
#include "views/shell/root_view.h"
#include "views/shell/settings_window.h"
#include "views/shell/splash_window.h"

namespace varnel::app::views {

namespace {

// How long the start waits for the credential store before it shows the splash: a store that
// answers normally takes a few milliseconds.
constexpr std::chrono::milliseconds kCredentialsGrace{150};

}  // namespace

Shell::Shell(model::ModelEnvironment env, ShellOptions options, QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      options_(std::move(options)),
      loginItem_(options_.autostartDirectory, options_.program, *env_.settings,
                 options_.launchedAtLogin),
      model_(std::make_unique<model::SessionModel>(env_)),
      drafts_(std::make_unique<ConversationDrafts>(*model_)),
      splash_(std::make_unique<SplashWindow>()) {
  // The tint first: what the window draws in it is then right from its first paint.
  applyTheme();
  window_ = std::make_unique<MainWindow>(*model_, *drafts_);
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
}

Shell::~Shell() {
  shutdown();
  delete settings_.data();
}

void Shell::start() {
  if (started_) return;
  started_ = true;
  minimized_ = loginItem_.shouldStartMinimized();
  platform::PrefetchedKeychain* credentials = options_.credentials;
  if (credentials == nullptr || credentials->waitFirstStage(kCredentialsGrace)) {
    proceed();
    return;
  }
  // The store is slow (a locked keyring asks for its password): the splash shows meanwhile.
  if (!minimized_) splash_->show();
  connect(credentials, &platform::PrefetchedKeychain::firstStageDone, this, &Shell::proceed,
          Qt::SingleShotConnection);
}

void Shell::firstWindowPainted() {
  if (std::exchange(painted_, true)) return;
  loadCore();
}

void Shell::proceed() {
  if (shutDown_) return;
  const bool restoring = options_.credentials != nullptr && options_.credentials->anyHeld();
  if (!options_.coreAfterFirstPaint || minimized_ || !restoring) {
    bootstrap();
    return;
  }
  // Loading the core holds the dynamic loader, which the splash's own first paint needs too: the
  // splash paints first, and the model restores once the core is in.
  splash_->show();
  splash_->holdBack(window_.get());
  bootstrapPending_ = true;
  if (painted_) loadCore();
}

void Shell::loadCore() {
  model_->loadCore([this] {
    if (std::exchange(bootstrapPending_, false)) bootstrap();
  });
}

// The phase is known before any window shows: no splash flashes up for a start without a
// stored account, and the window is kept back behind the splash of a restore.
void Shell::bootstrap() {
  if (shutDown_) return;
  model_->bootstrap();
  if (options_.credentials != nullptr) options_.credentials->endPrefetch();
  if (minimized_) {
    // Sized before it maps: a window manager maps a window that changes its size while it is
    // being shown as a normal one. Its page is made when it is first brought up.
    window_->adjustSize();
    window_->showMinimized();
    return;
  }
  if (model_->phase() == model::SessionModel::Phase::loading) {
    splash_->show();
    splash_->holdBack(window_.get());
    return;
  }
  splash_->dismiss();
  window_->rootView()->prepare();
  window_->show();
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
  if (!settings_) {
    settings_ = new SettingsWindow(*model_, loginItem_);
    // The sign-in form it asked for shows in the main window: in front, not behind it.
    connect(settings_, &SettingsWindow::signInOpened, this, &Shell::raise);
  }
  settings_->show();
  settings_->raise();
  settings_->activateWindow();
}

void Shell::shutdown() {
  shutDown_ = true;
  disconnect(tapHook_);
  model_->shutdown();
}

void Shell::phaseChanged() {
  if (model_->phase() == model::SessionModel::Phase::loading) return;
  // A window kept back by the splash gets its page before it shows, so it shows complete.
  if (!minimized_ && !window_->isVisible()) window_->rootView()->prepare();
  splash_->dismiss();
}

void Shell::applyTheme() {
  applyTint(tintFor(model_->themeAccentHex()));
}

}  // namespace varnel::app::views

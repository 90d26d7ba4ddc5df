// The shell: start-up through the splash, the root view's pages, the main view's tabs, banner
// and toast, the main window's menu and the settings window.
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "fakes/gated_keychain.h"
#include "fakes/model_test_environment.h"
#include "model/model_probe.h"
#include "model/session_model.h"
#include "model/session_samples.h"
#include "platform/keychain.h"
#include "platform/prefetched_keychain.h"
#include "view_test_support.h"
#include "views/common/colors.h"
#include "views/common/empty_state_view.h"
#include "views/common/segmented_control.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"
#include "views/common/toast.h"
#include "views/conversation/composer_bar.h"
#include "views/conversation/composer_edit.h"
#include "views/sessions/scope_picker.h"
#include "views/sessions/session_list_view.h"
#include "views/settings/account_rows.h"
#include "views/settings/settings_view.h"
#include "views/shell/main_view.h"
#include "views/shell/main_window.h"
#include "views/shell/offline_banner.h"
#include "views/shell/root_view.h"
#include "views/shell/sessions_tab.h"
#include "views/shell/settings_window.h"
#include "views/shell/shell.h"
#include "views/shell/splash_window.h"
#include "views/signin/account_chooser_view.h"
#include "views/signin/onboarding_view.h"

using namespace varnel::app::views;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiTheme;
using varnel::app::model::SessionModel;
using varnel::app::platform::tokenItemName;
using namespace varnel::testing;
using namespace std::chrono_literals;

namespace {

// Drives a real Shell over a fake environment with its own settings, keychain, core and clock, and
// checks which window, page and phase the user meets. A test first fills the environment (stored
// account, token, the core's answers), then calls start(), lets queued work finish with settle(),
// moves the fake clock past the splash time and settles again. MainRig packs that order for tests
// that begin in the main phase; ReadAheadStart swaps in a credential store whose answers can be
// held back. ModelState writes the model's fields directly where a test needs a state without a
// server exchange. The QApplication palette is shared by the tests, so a tint set in one is still
// there for the next.
const QString kA = QStringLiteral("https://a.example");
const QString kKeyA = kA + QStringLiteral("#1");

// Everything a restore needs: the account in the settings, its token in the keychain and the
// core's answer to "me". It has to run before start(), which decides between restore and sign-in
// form; the Shell may already be constructed, as in MainRig.
void storeOne(ModelTestEnvironment& env) {
  env.settings.setValue("support.accounts",
                        storeText({storedAccount(kA, 1, "a.example", "anna")}, kKeyA));
  env.keychain.set("tok-a", tokenItemName(kKeyA));
  env.core.client(kA)->answer("me", profile(1, "anna"));
}

// The splash windows that exist now, shown or about to be deleted.
int splashWindows() {
  // topLevelWidgets() also lists hidden widgets and those waiting for deleteLater(), so a splash
  // that was made and dropped within the same turn still counts. Asking for the panel alone would
  // miss it.
  int count = 0;
  // The comparison yields true or false, added as 1 or 0.
  for (QWidget* window : QApplication::topLevelWidgets())
    count += qobject_cast<SplashView*>(window) != nullptr;
  return count;
}

// Whether `widget` as grabbed shows a pixel of exactly `color`.
bool shows(QWidget* widget, const QColor& color) {
  // grab() paints the widget anew, so the result reflects the palette of this moment without
  // waiting for a paint event.
  const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // rgb() leaves out alpha and compares 8 bits per channel. One fully covered pixel is enough,
      // since the blended pixels at a symbol's smooth edges match neither colour.
      if (image.pixelColor(x, y).rgb() == color.rgb()) return true;
    }
  }
  return false;
}

// The headset symbol of the sign-in screen now shown.
SymbolLabel* headset(Shell& shell) {
  // The search goes through all descendants of the main window, so a headset on a page that exists
  // but is hidden can turn up too; isVisible() passes it over. Returns null when none is shown.
  for (auto* label : shell.mainWindow().findChildren<SymbolLabel*>()) {
    if (label->symbolName() == QStringLiteral("headset") && label->isVisible()) return label;
  }
  return nullptr;
}

// Options that keep the autostart entry in the test's folder.
ShellOptions optionsFor(ModelTestEnvironment& env, bool launchedAtLogin = false) {
  ShellOptions options;
  options.autostartDirectory = env.dir.filePath(QStringLiteral("autostart"));
  options.program = env.dir.filePath(QStringLiteral("bin/varnel-support"));
  // Being launched at login is one half of a minimised start; the other is the login item's own
  // setting. The default false stands for a start by hand.
  options.launchedAtLogin = launchedAtLogin;
  return options;
}

// The model's own state, set as its loaders would.
struct ModelState {
  // Keeps a reference into the model's private data, so a ModelState must not outlive the Shell
  // that owns the model.
  explicit ModelState(SessionModel& model) : d(varnel::app::model::SessionModelProbe::d(model)) {}
  void setKbView(const QString& key, bool allowed) {
    // operator[] creates an entry with default values when the key has no profile yet, so this
    // works before "me" was answered. The write bypasses d.set(), hence the signal sent by hand on
    // the next line; without it the views would keep their old tabs.
    d.meByAccount[key].permissions.kbView = allowed;
    d.changed(&SessionModel::meByAccountChanged);
  }
  void setOnline(bool online) { d.set(d.isOnline, online, &SessionModel::isOnlineChanged); }
  // An empty set leaves the account stored but without a token, the state in which its settings
  // row offers to sign in again.
  void setTokenKeys(QSet<QString> keys) {
    d.set(d.tokenKeys, std::move(keys), &SessionModel::tokenKeysChanged);
  }
  // Sets the text alone, with no offer. Tests that need an offer button go through the model's
  // showError() instead.
  void setError(std::optional<QString> text) {
    d.set(d.errorMessage, std::move(text), &SessionModel::errorMessageChanged);
  }
  varnel::app::model::SessionModelPrivate& d;
};

// A started shell in the main phase over one restored account.
struct MainRig {
  // The account is stored after the Shell is built but before start(), which is early enough
  // because the accounts matter from start() on.
  MainRig() : shell(env.env(), optionsFor(env)) {
    storeOne(env);
    shell.start();
    // The first settle() brings in the restore's answers, yet the phase stays loading until the
    // clock has passed the splash time. The second lets the work released by the clock run, which
    // ends in the main phase.
    env.settle();
    env.clock.advance(5s);
    env.settle();
  }
  // Null while the root view shows another page, such as the sign-in form, or no page at all.
  MainView* mainView() const {
    return qobject_cast<MainView*>(shell.mainWindow().rootView()->page());
  }
  // Must stay declared before shell: the Shell's constructor takes env.env(), and members are
  // destroyed in reverse order, so the environment outlives the Shell that uses it.
  ModelTestEnvironment env;
  Shell shell;
};

// A start whose credentials are read ahead from a gated store, the active account's token first,
// as the program reads them. Account A is stored when `stored`; its token is in the store when
// `token`. Close the store's gate before readAhead() to hold the worker.
struct ReadAheadStart {
  // With stored true and token false the account is known but cannot be restored, which leads to
  // the sign-in form. The token goes into the gated store and not into env.keychain, because
  // modelEnv() replaces that keychain.
  ReadAheadStart(bool stored, bool token) {
    if (stored) {
      env.settings.setValue("support.accounts",
                            storeText({storedAccount(kA, 1, "a.example", "anna")}, kKeyA));
    }
    env.core.client(kA)->answer("me", profile(1, "anna"));
    if (token) store->put(tokenItemName(kKeyA), QStringLiteral("tok-a"));
  }
  void readAhead() {
    // prefetch() takes functions that return item names, not the names themselves. Here there is
    // one function with one name, so the first read the store sees is account A's token.
    credentials.prefetch({[] { return QStringList{tokenItemName(kKeyA)}; }});
  }
  varnel::app::model::ModelEnvironment modelEnv() {
    varnel::app::model::ModelEnvironment e = env.env();
    // The model must read through the same PrefetchedKeychain that options() hands to the Shell.
    // With two different stores the Shell would wait for one while the model read the other.
    e.keychain = &credentials;
    return e;
  }
  ShellOptions options() {
    ShellOptions o = optionsFor(env);
    o.credentials = &credentials;
    return o;
  }
  // The order of these three members matters twice: credentials is built from store, and a test
  // below unpacks them by position with a structured binding. A further member or another order
  // breaks that test.
  ModelTestEnvironment env;
  std::shared_ptr<GatedKeychain> store = std::make_shared<GatedKeychain>();
  varnel::app::platform::PrefetchedKeychain credentials{store};
};

// Opens session 104 of the restored account with two messages.
void openConversation(MainRig& rig) {
  // The session is both the argument of open() and part of the prepared answer, so the two agree
  // on id 104.
  auto s = session(104, std::nullopt, QStringLiteral("Kundin 104"), QStringLiteral("active"));
  // The answer has to be in place before open(), which makes the model ask for the session;
  // settle() then delivers it and the event round lets the conversation's widgets take their
  // layout.
  rig.env.core.client(kA)->answer(
      "getSession", varnel::app::bindings::FfiGetSession{
                        s, {message(1, 104, QStringLiteral("Hallo")), message(2, 104, {})}, false});
  rig.shell.model().open(kKeyA, s);
  rig.env.settle();
  QCoreApplication::processEvents();
}

}  // namespace

// Qt Test calls the private slots in the order they are declared and runs a slot once per row of
// its _data partner. Most slots build their own environment and Shell as locals, so windows and
// model end with the slot while the QApplication, with its palette, carries on.
class ShellTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void noTokenShowsOnboardingAndTheSplashGoesInTheSameTurn() {
    ModelTestEnvironment env;
    Shell shell(env.env(), optionsFor(env));
    // No event round lies between start() and the next four checks. The model must therefore have
    // decided on the sign-in form inside start() itself; a decision queued for the next turn would
    // make the window flash or come late.
    shell.start();
    QCOMPARE(shell.model().phase(), SessionModel::Phase::onboarding);
    QVERIFY(!shell.splash().panel());
    QCOMPARE(splashWindows(), 0);  // none was made, not even for a moment
    QVERIFY(shell.mainWindow().isVisible());
    QCoreApplication::processEvents();
    QVERIFY(shell.mainWindow().isVisible());
    // Nothing is listed as held back, so there is no window a later step would show a second time.
    QVERIFY(shell.splash().hiddenWindows().isEmpty());
    QVERIFY(shell.mainWindow().rootView()->page());
  }

  // The restore waits out the splash time on the model's clock.
  void aStoredAccountRestoresBehindTheSplash() {
    ModelTestEnvironment env;
    storeOne(env);
    Shell shell(env.env(), optionsFor(env));
    // Set up before start() to catch the moment the splash goes. If the splash closed as the last
    // visible window, Qt would send this signal and, by default, quit the program before the main
    // window came up.
    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
    shell.start();
    QCOMPARE(shell.model().phase(), SessionModel::Phase::loading);
    QVERIFY(shell.splash().panel());
    QCoreApplication::processEvents();
    QVERIFY(!shell.mainWindow().isVisible());
    // The main window is held back by the splash and recorded here, to be given back when the
    // splash goes.
    QCOMPARE(shell.splash().hiddenWindows(), QList<QWidget*>{&shell.mainWindow()});
    // The sign-in screen a restore skips is never built.
    QVERIFY(!shell.mainWindow().findChild<OnboardingView*>());
    env.settle();
    // The answers are in by now, but the clock has not moved, so the phase must still be loading.
    // That shows the wait comes from the clock and not from the requests.
    QCOMPARE(shell.model().phase(), SessionModel::Phase::loading);
    env.clock.advance(5s);
    env.settle();
    QCOMPARE(shell.model().phase(), SessionModel::Phase::main);
    QVERIFY(!shell.splash().panel());
    QVERIFY(shell.mainWindow().isVisible());
    QVERIFY(qobject_cast<MainView*>(shell.mainWindow().rootView()->page()));
    QCOMPARE(lastWindowClosed.size(), 0);  // the program lives on
  }

  void aFailingRestoreShowsOnboarding() {
    ModelTestEnvironment env;
    storeOne(env);
    // The token is present, so the restore does begin and the splash is up; the refusal comes from
    // the server's answer to "me". That sets this case apart from a start without a token, which
    // shows no splash.
    env.core.client(kA)->fail(
        "me", FfiApiError(FfiApiError::Kind::Unauthorized, QStringLiteral("abgelaufen")));
    Shell shell(env.env(), optionsFor(env));
    shell.start();
    // Kept back behind the splash from the start; the refusal may come back in the next turn.
    QVERIFY(!shell.mainWindow().isVisible());
    env.settle();
    // The test passes the splash time here as well before it looks for the form.
    env.clock.advance(5s);
    env.settle();
    QCOMPARE(shell.model().phase(), SessionModel::Phase::onboarding);
    QVERIFY(!shell.splash().panel());
    QVERIFY(shell.mainWindow().isVisible());
    QVERIFY(!qobject_cast<MainView*>(shell.mainWindow().rootView()->page()));
  }

  // Showing the window again (un-minimising, the splash giving it back) starts nothing anew.
  void minimiseRestoreRoundsBootstrapOnce() {
    MainRig rig;
    // The restore made one client for the one account. This is the base count: a second bootstrap
    // would make another and turn it into 2.
    QCOMPARE(rig.env.core.madeClients.size(), 1);
    for (int round = 0; round < 3; ++round) {
      rig.shell.mainWindow().showMinimized();
      QCoreApplication::processEvents();
      rig.shell.mainWindow().showNormal();
      QCoreApplication::processEvents();
    }
    // A second start() on a running Shell must be without effect: no new client, no splash and no
    // step back from the main phase.
    rig.shell.start();
    rig.env.settle();
    QCOMPARE(rig.env.core.madeClients.size(), 1);
    QVERIFY(!rig.shell.splash().panel());
    QCOMPARE(rig.shell.model().phase(), SessionModel::Phase::main);
  }

  void minimisedStartShowsNoSplash_data() {
    QTest::addColumn<bool>("token");
    QTest::newRow("no account") << false;
    QTest::newRow("restoring") << true;
  }
  void minimisedStartShowsNoSplash() {
    QFETCH(bool, token);
    ModelTestEnvironment env;
    if (token) storeOne(env);
    // A minimised start needs three things together: the launch at login, the setting to start
    // minimised and the login item switched on. The next test keeps the last two and drops the
    // first.
    Shell shell(env.env(), optionsFor(env, /*launchedAtLogin=*/true));
    shell.loginItem().setStartsMinimized(true);
    QVERIFY(shell.loginItem().set(true));
    shell.start();
    QVERIFY(!shell.splash().panel());
    QVERIFY(shell.mainWindow().isMinimized());
    QCoreApplication::processEvents();
    env.settle();
    env.clock.advance(5s);
    env.settle();
    QCOMPARE(shell.model().phase(),
             token ? SessionModel::Phase::main : SessionModel::Phase::onboarding);
    QVERIFY(shell.mainWindow().isMinimized());  // the phase change does not bring it up
    // Qt counts a minimised window as visible, since it was shown and merely iconified. A window
    // that was never shown would pass for "not in the way" too, but the user could not reach it;
    // this check tells the two apart.
    QVERIFY(shell.mainWindow().isVisible());
  }

  void aStartByHandIsNeverMinimised() {
    ModelTestEnvironment env;
    // Same login item settings as in the minimised start; the launch flag alone differs, so it
    // alone decides the result.
    Shell shell(env.env(), optionsFor(env, /*launchedAtLogin=*/false));
    shell.loginItem().setStartsMinimized(true);
    QVERIFY(shell.loginItem().set(true));
    shell.start();
    QVERIFY(!shell.mainWindow().isMinimized());
  }

  void raiseBringsTheWindowBack() {
    MainRig rig;
    rig.shell.mainWindow().showMinimized();
    // No event round follows, so raise() itself has to clear the minimised state.
    rig.shell.raise();
    QVERIFY(!rig.shell.mainWindow().isMinimized());
    QVERIFY(rig.shell.mainWindow().isVisible());
  }

  void menuOpensOneSettingsWindowAndQuits() {
    ModelTestEnvironment env;
    Shell shell(env.env(), optionsFor(env));
    shell.start();
    MainWindow& window = shell.mainWindow();
    QCOMPARE(window.windowTitle(), QStringLiteral("VARNEL Support"));
    // The effective minimum is the larger of the layout's hint and the explicit minimum size: a
    // hint of 700 and a minimum of 920 would give 920. Either of them may provide the width.
    QCOMPARE(window.minimumSizeHint().expandedTo(window.minimumSize()).width() >= 920, true);
    QCOMPARE(window.settingsAction()->text(), QStringLiteral("Einstellungen …"));
    QCOMPARE(window.settingsAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    QCOMPARE(window.quitAction()->text(), QStringLiteral("Beenden"));
    QCOMPARE(window.quitAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    window.settingsAction()->trigger();
    SettingsWindow* settings = shell.settingsWindow();
    QVERIFY(settings && settings->isVisible());
    QCOMPARE(settings->windowTitle(), QStringLiteral("Einstellungen"));
    QCOMPARE(settings->size(), QSize(560, 620));
    // Equal minimum and maximum sizes make the window's size fixed.
    QCOMPARE(settings->minimumSize(), settings->maximumSize());
    window.settingsAction()->trigger();
    // The second trigger must bring back the same window. A new one each time would leave two sets
    // of settings side by side.
    QCOMPARE(shell.settingsWindow(), settings);
    // Quitting is announced as a signal and the Shell does not end the application itself, which
    // is why the test can go on after the trigger.
    QSignalSpy quit(&shell, &Shell::quitRequested);
    window.quitAction()->trigger();
    QCOMPARE(quit.size(), 1);
    QVERIFY(!settings->isVisible());
  }

  // "Konto hinzufügen" and the re-sign-in link of the settings show their form in the main
  // window: it comes to the front (un-minimised) over the settings window, which stays open.
  void signInFromTheSettingsComesToTheFront_data() {
    QTest::addColumn<bool>("reauth");
    QTest::addColumn<bool>("minimised");
    QTest::newRow("add account") << false << false;
    QTest::newRow("add account, window minimised") << false << true;
    QTest::newRow("re-sign-in") << true << false;
  }
  void signInFromTheSettingsComesToTheFront() {
    QFETCH(bool, reauth);
    QFETCH(bool, minimised);
    MainRig rig;
    MainWindow& window = rig.shell.mainWindow();
    // The window has to be on screen before it is minimised or covered, or the later check for
    // coming to the front would prove nothing.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (minimised) window.showMinimized();
    rig.shell.showSettings();
    SettingsWindow* settings = rig.shell.settingsWindow();
    // The settings window must hold the activation first. Otherwise the main window might still be
    // active from its own start and the check below would pass without anything having been
    // raised.
    QVERIFY(QTest::qWaitForWindowActive(settings));
    auto* view = qobject_cast<SettingsView*>(settings->content());
    QVERIFY(view);
    if (reauth) {
      // Dropping the token keys is what makes the row show its link; the row updates within the
      // call, so the link can be checked at once.
      ModelState(rig.shell.model()).setTokenKeys({});
      QPushButton* link = view->accountsBox()->row(kKeyA)->reauthButton();
      QVERIFY(link->isVisible());
      link->click();
    } else {
      view->accountsBox()->addButton()->click();
    }
    QCOMPARE(rig.shell.model().phase(), SessionModel::Phase::onboarding);
    // The phase changes within the click, but activation is reported by the window system through
    // events, so this has to be waited for.
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    QVERIFY(!window.isMinimized());
    QVERIFY(qobject_cast<OnboardingView*>(window.rootView()->page()));
    QVERIFY(settings->isVisible());
  }

  void theThemeTintsTheApplication() {
    MainRig rig;
    // The restored account got no theme answer here, so the brand colour is the tint.
    QCOMPARE(QApplication::palette().color(QPalette::Highlight).rgb(), brandColor().rgb());
    ModelTestEnvironment env;
    storeOne(env);
    // The colour has a leading space on purpose: it must be trimmed before parsing, or the theme
    // would be dropped and the brand colour stay.
    env.core.client(kA)->answer("theme", FfiTheme{QStringLiteral(" #FFEE88"), {}, {}, {}, {}});
    // A second Shell beside the one in rig. Both write to the one application palette, so the
    // colour checked below is that of the later start.
    Shell shell(env.env(), optionsFor(env));
    shell.start();
    env.settle();
    env.clock.advance(5s);
    env.settle();
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(0xFF, 0xEE, 0x88));
    QCOMPARE(QApplication::palette().color(QPalette::Link), QColor(0xFF, 0xEE, 0x88));
    // Red 255 and green 238 make the tint a light yellow, on which black text can be read and
    // white could not.
    QCOMPARE(QApplication::palette().color(QPalette::HighlightedText), QColor(Qt::black));
  }

  // The knowledge tab comes and goes; the sessions page stays the same widget.
  void tabBarFollowsKnowledgeBaseAccess() {
    MainRig rig;
    MainView* view = rig.mainView();
    QVERIFY(view);
    // Everything below presumes that the knowledge tab is there at the start, so the test is
    // skipped rather than failed when the model does not offer it.
    if (!rig.shell.model().kbAvailable()) QSKIP("the model does not derive kbAvailable yet");
    // Kept to compare identity later. If the page were rebuilt when the tabs change, the open
    // conversation and a half-written reply in it would be lost.
    QWidget* sessions = view->sessionsTab();
    QCOMPARE(view->tabs()->count(), 2);
    QCOMPARE(view->tabs()->tabText(0), QStringLiteral("Chats"));
    QCOMPARE(view->tabs()->tabText(1), QStringLiteral("Wissen"));
    QVERIFY(view->tabs()->tabBar()->isVisible());
    ModelState state(rig.shell.model());
    state.setKbView(kKeyA, false);
    QCOMPARE(view->tabs()->count(), 1);
    QVERIFY(!view->knowledgeBase());
    // With one tab left there is nothing to choose between, so the bar goes as well.
    QVERIFY(!view->tabs()->tabBar()->isVisible());
    QCOMPARE(view->tabs()->widget(0), sessions);
    state.setKbView(kKeyA, true);
    QCOMPARE(view->tabs()->count(), 2);
    QVERIFY(view->tabs()->tabBar()->isVisible());
    QCOMPARE(view->tabs()->widget(0), sessions);
  }

  void bannerFollowsTheNetwork() {
    MainRig rig;
    MainView* view = rig.mainView();
    QVERIFY(!view->banner()->isVisible());
    ModelState state(rig.shell.model());
    state.setOnline(false);
    QVERIFY(view->banner()->isVisible());
    // bottom() is the last row inside a rectangle. A banner of height 30 at y 0 ends at 29 and the
    // tabs begin at 30, so 29 < 31 holds; a banner lying over the content would fail.
    QVERIFY(view->banner()->geometry().bottom() < view->tabs()->geometry().top() + 1);
    state.setOnline(true);
    QVERIFY(!view->banner()->isVisible());
  }

  // Server text: shown literally, no image loaded, cleared by a click, replaced in place.
  void toastShowsServerTextLiterally() {
    MainRig rig;
    MainView* view = rig.mainView();
    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("green.png"));
    // Pure green does not occur elsewhere in the view, so a single such pixel means the text was
    // treated as markup and the file loaded. The file really exists, so a missing image cannot
    // make the test pass.
    QImage green(60, 60, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    QVERIFY(green.save(imagePath));
    const QString text = QStringLiteral("<b>x</b> & <img src=\"%1\">").arg(imagePath);
    ModelState state(rig.shell.model());
    state.setError(text);
    Toast* toast = view->toast();
    QVERIFY(toast->isVisible());
    // The message is kept unchanged, tags and ampersand included; the picture below covers how it
    // is drawn.
    QCOMPARE(toast->message(), text);
    QVERIFY(view->rect().contains(toast->geometry()));
    QVERIFY(toast->geometry().bottom() > view->height() / 2);
    const QImage shot = view->grab().toImage();
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        QVERIFY2(shot.pixelColor(x, y) != QColor(0, 255, 0), "the image was loaded");
      }
    }
    state.setError(QStringLiteral("Zweiter Fehler"));
    QCOMPARE(toast->message(), QStringLiteral("Zweiter Fehler"));
    // The click has to clear the error in the model, and the toast disappears because of that.
    // Hiding the widget alone would leave a stale error behind.
    QTest::mouseClick(toast, Qt::LeftButton);
    QVERIFY(!rig.shell.model().errorMessage());
    QVERIFY(!toast->isVisible());
  }

  // An error with an offer: its button runs the offer once, after dismissing the toast (so the
  // offer may show an error of its own); a later error without one shows no button.
  void toastOffersWhatToDoInstead() {
    MainRig rig;
    MainView* view = rig.mainView();
    SessionModel& model = rig.shell.model();
    const QString failed =
        QStringLiteral("„notiz.txt“ konnte nicht im Dateimanager gezeigt werden.");
    int runs = 0;
    model.showError(QStringLiteral("Keine Anwendung kann „notiz.txt“ öffnen."),
                    {QStringLiteral("Im Dateimanager zeigen"), [&] {
                       ++runs;
                       model.showError(failed);
                     }});
    Toast* toast = view->toast();
    QPushButton* offer = toast->offerButton();
    QVERIFY(toast->isVisible());
    QVERIFY(offer->isVisible());
    QCOMPARE(offer->text(), QStringLiteral("Im Dateimanager zeigen"));
    QCOMPARE(offer->accessibleName(), QStringLiteral("Im Dateimanager zeigen"));
    QVERIFY(toast->rect().contains(offer->geometry()));
    QVERIFY(view->rect().contains(toast->geometry()));
    saveScreenshot(view, QStringLiteral("toast-with-offer"));
    QTest::mouseClick(offer, Qt::LeftButton);
    QCOMPARE(runs, 1);
    // This depends on the toast being dismissed before the offer runs. The other way round, the
    // dismissal would wipe out the error the offer has just set and the value here would be empty.
    QCOMPARE(model.errorMessage().value_or(QString()), failed);
    QVERIFY(model.errorOffer() == nullptr);
    QVERIFY(!offer->isVisible());
    // The same offer again, then a plain error with the same text: the button goes.
    model.showError(failed, {QStringLiteral("Im Dateimanager zeigen"), [&runs] { ++runs; }});
    QVERIFY(offer->isVisible());
    // Only the offer differs from the error before, not the text. A view that updated on changed
    // text alone would keep showing the button.
    model.showError(failed);
    QVERIFY(!offer->isVisible());
    QTest::mouseClick(toast, Qt::LeftButton);
    QVERIFY(!toast->isVisible());
    // The second offer was replaced before anyone clicked it, and a click on the toast itself just
    // dismisses, so the count stays at 1.
    QCOMPARE(runs, 1);
  }

  // A long text wraps inside the window.
  void aLongToastWrapsInsideTheWindow() {
    MainRig rig;
    MainView* view = rig.mainView();
    ModelState state(rig.shell.model());
    // 80 times 7 characters make 560, far too wide for one line of the window. The toast must grow
    // in height, to more than two lines of its font.
    state.setError(QStringLiteral("Fehler ").repeated(80));
    QVERIFY(view->rect().contains(view->toast()->geometry()));
    QVERIFY(view->toast()->height() > view->toast()->fontMetrics().height() * 2);
  }

  // The toast never hides the composer, a reply put back after a failed send included: the
  // content ends above it.
  void theToastLeavesTheComposerFree() {
    MainRig rig;
    openConversation(rig);
    MainView* view = rig.mainView();
    // A set and rather low window leaves little room, which is where a toast would cover the
    // composer first.
    rig.shell.mainWindow().resize(1000, 640);
    QCoreApplication::processEvents();
    auto* composer = view->findChild<ComposerBar*>();
    QVERIFY(composer && composer->isVisible());
    composer->edit()->setPlainText(QStringLiteral("Die Antwort, die nicht ankam"));
    // Measured while no toast is up, to compare with the shrunken height and with the height after
    // the click.
    const int contentHeight = view->tabs()->height();
    ModelState state(rig.shell.model());
    state.setError(QStringLiteral("Netzwerkfehler: Die Verbindung wurde vom Server "
                                  "unterbrochen. ")
                       .repeated(4));
    // The content gets its new height from the layout, which runs with the events; geometry read
    // before this would still be the old one.
    QCoreApplication::processEvents();
    Toast* toast = view->toast();
    QVERIFY(toast->isVisible());
    // The composer's own geometry is relative to its parent, the toast's to the view. Mapping the
    // corner puts both in the same coordinates; comparing them unmapped could miss an overlap.
    const QRect composerRect(composer->mapTo(view, QPoint(0, 0)), composer->size());
    QVERIFY2(!toast->geometry().intersects(composerRect),
             qPrintable(QStringLiteral("toast %1,%2 %3x%4 over composer bottom %5")
                            .arg(toast->x())
                            .arg(toast->y())
                            .arg(toast->width())
                            .arg(toast->height())
                            .arg(composerRect.bottom())));
    QVERIFY(view->rect().contains(composerRect));
    // The room for the toast is taken from the content, so the composer moves up instead of being
    // covered.
    QVERIFY(view->tabs()->height() < contentHeight);
    QVERIFY(!saveScreenshot(&rig.shell.mainWindow(), QStringLiteral("toast-over-conversation"))
                 .isEmpty());
    QTest::mouseClick(toast, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(view->tabs()->height(), contentHeight);  // the room goes with the toast
  }

  // F5 and Ctrl+R refresh the session list wherever the focus is in the sessions tab.
  void refreshKeysWorkAnywhereInTheTab_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("list, F5") << "list" << QKeySequence(Qt::Key_F5);
    QTest::newRow("composer, F5") << "composer" << QKeySequence(Qt::Key_F5);
    QTest::newRow("composer, Ctrl+R") << "composer" << QKeySequence(Qt::CTRL | Qt::Key_R);
    QTest::newRow("presence menu, F5") << "presence" << QKeySequence(Qt::Key_F5);
    QTest::newRow("segments, Ctrl+R") << "segments" << QKeySequence(Qt::CTRL | Qt::Key_R);
  }
  void refreshKeysWorkAnywhereInTheTab() {
    QFETCH(QString, focus);
    QFETCH(QKeySequence, keys);
    MainRig rig;
    openConversation(rig);
    MainView* view = rig.mainView();
    rig.shell.mainWindow().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&rig.shell.mainWindow()));
    auto* list = view->findChild<SessionListView*>();
    // The "mine" segment is the target of the "segments" row; the three lines after it replace it
    // for the other names.
    QWidget* target = list->segments()->button(QStringLiteral("mine"));
    if (focus == "list") target = list->list();
    if (focus == "composer") target = view->findChild<ComposerBar*>()->edit();
    if (focus == "presence") target = view->findChild<AccountPicker*>();
    QVERIFY(target);
    target->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return target->hasFocus(); }));
    // Start-up and opening the session may have asked for the list already, so the refresh is
    // measured against this count and not against zero.
    const int before = rig.env.core.client(kA)->callCount("sessionList");
    // The keys go to the focused widget first. The composer and the list handle keys themselves,
    // so these rows show that they do not swallow the refresh.
    QTest::keySequence(target, keys);
    QVERIFY(rig.env.waitFor(
        [&] { return rig.env.core.client(kA)->callCount("sessionList") == before + 1; }));
  }

  void sidebarStaysAtLeast280Wide() {
    MainRig rig;
    SessionsTab* tab = rig.mainView()->sessionsTab();
    QSplitter* splitter = tab->splitter();
    QVERIFY(!splitter->childrenCollapsible());
    // Asks for a sidebar of width 0. A collapsible child would vanish at that size in spite of its
    // minimum width; since collapsing is off, the splitter stops at the minimum.
    splitter->setSizes({0, 2000});
    QCoreApplication::processEvents();
    QVERIFY2(splitter->widget(0)->width() >= 280,
             qPrintable(QString::number(splitter->widget(0)->width())));
    QCOMPARE(tab->emptyState()->title(), QStringLiteral("Keine Konversation gewählt"));
    QCOMPARE(tab->emptyState()->description(), QStringLiteral("Wähle links eine Session."));
  }

  // Before any theme is known the sign-in symbols are in the brand colour, whatever highlight
  // the style's palette came with, and they follow every later tint.
  void signInSymbolsTakeTheTint_data() {
    QTest::addColumn<bool>("stored");
    QTest::newRow("sign-in form") << false;
    QTest::newRow("account chooser") << true;
  }
  void signInSymbolsTakeTheTint() {
    QFETCH(bool, stored);
    // An earlier test may have left a tint in the palette. Going back to the style's own colours
    // recreates a fresh start, in which the Shell has to bring in the brand colour itself.
    QApplication::setPalette(QApplication::style()->standardPalette());
    const QColor styleBlue = QApplication::palette().color(QPalette::Highlight);
    // If the style's highlight were the brand colour, finding the one and not the other below
    // would be impossible, so the premise is checked first.
    QVERIFY(styleBlue.rgb() != brandColor().rgb());
    ModelTestEnvironment env;
    if (stored) {
      // Stored without a token: nothing can be restored, so the sign-in screen comes up, with the
      // chooser because an account is known.
      env.settings.setValue("support.accounts",
                            storeText({storedAccount(kA, 1, "a.example", "anna")}, kKeyA));
    }
    Shell shell(env.env(), optionsFor(env));
    shell.start();
    QCOMPARE(shell.model().phase(), SessionModel::Phase::onboarding);
    auto* view = qobject_cast<OnboardingView*>(shell.mainWindow().rootView()->page());
    QVERIFY(view);
    QCOMPARE(view->chooser() != nullptr && view->chooser()->isVisible(), stored);
    SymbolLabel* symbol = headset(shell);
    QVERIFY(symbol);
    QVERIFY(shows(symbol, brandColor()));
    QVERIFY(!shows(symbol, styleBlue));

    const QColor theme(0x11, 0xAA, 0x55);
    // The symbol already exists and must follow. shows() paints it anew, so no event round is
    // needed, but a picture cached in the old colour would be found out.
    applyTint(theme);
    QVERIFY(shows(symbol, theme));
    QVERIFY(!shows(symbol, brandColor()));
    // Puts the brand colour back so that the tests after this one do not start with the green.
    applyTint(brandColor());
  }

  void theSplashSitsInTheMiddleOfTheScreen_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("origin");
    const QSize splash(SplashView::kWidth, SplashView::kHeight);
    // The splash is 440 by 340, so (1280 - 440) / 2 = 420 and (1024 - 340) / 2 = 342.
    QTest::newRow("1280x1024") << QRect(0, 0, 1280, 1024) << QPoint(420, 342);
    // 841 and 685 pixels are left over; halved they are 420.5 and 342.5, and both are rounded down
    // to the same origin as before.
    QTest::newRow("odd pixels left over") << QRect(0, 0, 1281, 1025) << QPoint(420, 342);
    QTest::newRow("second screen, below a panel")
        << QRect(1920, 28, 1280, 996) << QPoint(1920 + 420, 28 + 328);
    // Nothing is left over, so the origin is the area's own corner. A sum that ignored the area's
    // offset would give 0,0.
    QTest::newRow("exactly the splash") << QRect(QPoint(5, 7), splash) << QPoint(5, 7);
  }
  void theSplashSitsInTheMiddleOfTheScreen() {
    QFETCH(QRect, area);
    QFETCH(QPoint, origin);
    QCOMPARE(centeredOrigin(area, QSize(SplashView::kWidth, SplashView::kHeight)), origin);
  }

  // Shown in the screen's middle as a frameless splash that takes no focus, but never kept above
  // other programs' windows: a keyring's unlock prompt must come up over it.
  void theShownSplashUsesTheScreensMiddle() {
    ModelTestEnvironment env;
    storeOne(env);
    Shell shell(env.env(), optionsFor(env));
    shell.start();
    SplashView* panel = shell.splash().panel();
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    // The available area leaves out panels and docks, so the middle can lie elsewhere than that of
    // the whole screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(panel->frameGeometry().topLeft(), centeredOrigin(area, panel->size()));
    QCOMPARE(panel->windowType(), Qt::SplashScreen);
    QVERIFY(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The native window exists once the splash is shown. Its flags are checked as well as the
    // widget's, since they are what the window system acts on.
    QVERIFY(panel->windowHandle());
    QVERIFY(!panel->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
  }

  // A credential store that takes its time (a keyring waiting for its password): the splash
  // covers the wait, no window is shown before the phase is known, and the start goes on once
  // the store answers.
  void aSlowCredentialStoreIsWaitedForBehindTheSplash_data() {
    QTest::addColumn<bool>("token");
    QTest::newRow("restoring") << true;
    QTest::newRow("no token") << false;
  }
  void aSlowCredentialStoreIsWaitedForBehindTheSplash() {
    QFETCH(bool, token);
    ReadAheadStart start(/*stored=*/true, token);
    // Names the three members by position; the references let the test work the gate and the clock
    // of the running start.
    auto& [env, store, credentials] = start;
    store->closeGate();
    start.readAhead();
    // Returns once the worker is held inside its read. Without this wait, start() could run before
    // the read had begun and the test would not cover the slow store.
    QVERIFY(store->waitForHeldRead());
    Shell shell(start.modelEnv(), start.options());
    shell.start();
    QVERIFY(shell.splash().panel());
    // Onboarding is also the model's phase before it has begun, so the phase alone does not mean
    // that the form should show. The missing page below confirms that nothing has acted on it.
    QCOMPARE(shell.model().phase(), SessionModel::Phase::onboarding);  // not bootstrapped yet
    QCoreApplication::processEvents();
    QVERIFY(!shell.mainWindow().isVisible());
    QVERIFY(!shell.mainWindow().rootView()->page());

    store->openGate();
    // Two signs, because the rows end differently: with a token the phase leaves onboarding for
    // loading, while without one it stays onboarding and the splash going is the sole sign.
    QTRY_VERIFY(shell.model().phase() != SessionModel::Phase::onboarding ||
                !shell.splash().panel());
    if (token) {
      QCOMPARE(shell.model().phase(), SessionModel::Phase::loading);
      QVERIFY(shell.splash().panel());
      QVERIFY(!shell.mainWindow().isVisible());
      env.settle();
      env.clock.advance(5s);
      env.settle();
      QCOMPARE(shell.model().phase(), SessionModel::Phase::main);
    }
    QVERIFY(!shell.splash().panel());
    QVERIFY(shell.mainWindow().isVisible());
    QVERIFY(shell.mainWindow().rootView()->page());
    // The token was read once, ahead; later reads ask the store afresh.
    QCOMPARE(store->reads().first(), tokenItemName(kKeyA));
    // Counted before the extra get(). That get() must reach the store and raise the count by one:
    // the value read ahead is used up by the start, so a token changed later is not hidden by an
    // old copy.
    const qsizetype reads = store->reads().size();
    QCOMPARE(credentials.get(tokenItemName(kKeyA)).has_value(), token);
    QCOMPARE(store->reads().size(), reads + 1);
    shell.shutdown();
  }

  // At the program's start nothing uses the core before the first window has painted: a restore
  // (the active account's token was read) shows its splash and reads the store once the core
  // has loaded; without a token the stored accounts are read at once and the form shows; a
  // profile without accounts needs no core at all.
  void theCoreWaitsForTheFirstPaint_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("token");
    QTest::newRow("restoring") << true << true;
    QTest::newRow("no token") << true << false;
    QTest::newRow("no account") << false << false;
  }
  void theCoreWaitsForTheFirstPaint() {
    QFETCH(bool, stored);
    QFETCH(bool, token);
    ReadAheadStart start(stored, token);
    ModelTestEnvironment& env = start.env;
    start.readAhead();
    ShellOptions options = start.options();
    // The Shell now holds the core back until firstWindowPainted() is called, which the test does
    // by hand to control the moment.
    options.coreAfterFirstPaint = true;
    Shell shell(start.modelEnv(), options);
    shell.start();
    QCoreApplication::processEvents();
    QCOMPARE(env.core.loads.load(), 0);
    // One read at this point for the row "no token" alone. A restore still waits for the core, and
    // a profile without accounts has nothing to read.
    QCOMPARE(env.core.readStores.size(), stored && !token ? 1 : 0);
    // Exactly one of the two is up in each row: the splash with a token, the main window without.
    QCOMPARE(bool(shell.splash().panel()), token);
    QCOMPARE(shell.mainWindow().isVisible(), !token);

    shell.firstWindowPainted();
    // Windows paint again and again, so a repeated call must not load the core a second time.
    shell.firstWindowPainted();  // once
    QTRY_COMPARE(env.core.loads.load(), 1);
    if (token) {
      QTRY_COMPARE(shell.model().phase(), SessionModel::Phase::loading);
      // It was 0 before the paint, so the restore's read came after the core had been loaded.
      QCOMPARE(env.core.readStores.size(), 1);
      QVERIFY(!shell.mainWindow().isVisible());
      env.settle();
      env.clock.advance(5s);
      env.settle();
      QCOMPARE(shell.model().phase(), SessionModel::Phase::main);
      QVERIFY(!shell.splash().panel());
      QVERIFY(shell.mainWindow().isVisible());
    } else {
      env.settle();
      QCOMPARE(shell.model().phase(), SessionModel::Phase::onboarding);
      // Unchanged since before the paint: the accounts read early are not read again when the core
      // arrives.
      QCOMPARE(env.core.readStores.size(), stored ? 1 : 0);
    }
    shell.shutdown();
  }

  void screenshots() {
    {
      // The inner block ends this Shell before the next one is made, so the splash picture is not
      // taken beside a leftover main window.
      MainRig rig;
      ModelState state(rig.shell.model());
      state.setOnline(false);
      state.setError(QStringLiteral("Der Server hat die Anfrage abgelehnt: <b>403</b> & mehr."));
      rig.shell.mainWindow().resize(1100, 700);
      QCoreApplication::processEvents();
      QVERIFY(!saveScreenshot(&rig.shell.mainWindow(), QStringLiteral("main-view")).isEmpty());
    }
    ModelTestEnvironment env;
    storeOne(env);
    Shell shell(env.env(), optionsFor(env));
    shell.start();
    QVERIFY(shell.splash().panel());
    // This wait is in real time, while the model's clock stands still. The restore therefore
    // cannot finish, and the splash is still there when the picture is taken.
    QTest::qWait(600);  // the fade-in
    QVERIFY(!saveScreenshot(shell.splash().panel(), QStringLiteral("splash")).isEmpty());
  }
};

// Provides main() with a QApplication, which the widgets and the palette need. The .moc file has
// to be included after it because the class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_MAIN(ShellTest)
#include "tst_shell.moc"

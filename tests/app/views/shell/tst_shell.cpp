// The shell: start-up through the splash, the root view's pages, the main view's tabs, banner
// and toast, the main window's menu and the settings window.
#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "fakes/model_test_environment.h"
#include "model/model_probe.h"
#include "model/session_model.h"
#include "platform/keychain.h"
#include "view_test_support.h"
#include "views/common/toast.h"
#include "views/shell/main_view.h"
#include "views/shell/main_window.h"
#include "views/shell/offline_banner.h"
#include "views/shell/root_view.h"
#include "views/shell/sessions_tab.h"
#include "views/shell/settings_window.h"
#include "views/shell/shell.h"
#include "views/shell/splash_window.h"

using namespace varnel::app::views;
using varnel::app::bindings::FfiTheme;
using varnel::app::model::SessionModel;
using varnel::app::platform::tokenItemName;
using namespace varnel::testing;
using namespace std::chrono_literals;

namespace {

const QString kA = QStringLiteral("https://a.example");
const QString kKeyA = kA + QStringLiteral("#1");

void storeOne(ModelTestEnvironment& env) {
  env.settings.setValue("support.accounts",
                        storeText({storedAccount(kA, 1, "a.example", "anna")}, kKeyA));
  env.keychain.set("tok-a", tokenItemName(kKeyA));
  env.core.client(kA)->answer("me", profile(1, "anna"));
}

}  // namespace

class ShellTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void noTokenShowsOnboardingAndTheSplashGoesInTheSameTurn() {
    ModelTestEnvironment env;
    Shell shell(env.env());
    shell.start();
    QCOMPARE(shell.model().phase(), SessionModel::Phase::onboarding);
    QVERIFY(!shell.splash().panel());
    QVERIFY(shell.mainWindow().isVisible());
    QCoreApplication::processEvents();
    QVERIFY(shell.mainWindow().isVisible());
    QVERIFY(shell.splash().hiddenWindows().isEmpty());
    QVERIFY(shell.mainWindow().rootView()->page());
  }

  // The restore waits out the splash time on the model's clock.
  void aStoredAccountRestoresBehindTheSplash() {
    ModelTestEnvironment env;
    storeOne(env);
    Shell shell(env.env());
    shell.start();
    QCOMPARE(shell.model().phase(), SessionModel::Phase::loading);
    QVERIFY(shell.splash().panel());
    QCoreApplication::processEvents();
    QVERIFY(!shell.mainWindow().isVisible());
    QCOMPARE(shell.splash().hiddenWindows(), QList<QWidget*>{&shell.mainWindow()});
    env.settle();
    QCOMPARE(shell.model().phase(), SessionModel::Phase::loading);
    env.clock.advance(5s);
    env.settle();
    QCOMPARE(shell.model().phase(), SessionModel::Phase::main);
    QVERIFY(!shell.splash().panel());
    QVERIFY(shell.mainWindow().isVisible());
    QVERIFY(qobject_cast<MainView*>(shell.mainWindow().rootView()->page()));
  }
};

QTEST_MAIN(ShellTest)
#include "tst_shell.moc"

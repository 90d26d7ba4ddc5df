// The program over its real environment: a second start on the same bus raises the first and
// ends; a stored account restores through the splash against the fake support server.
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "fakes/model_test_environment.h"
#include "model/model_probe.h"
#include "model/session_model.h"
#include "platform/keychain.h"
#include "platform/secret_service_keychain.h"
#include "program/program_environment.h"
#include "program/single_instance.h"
#include "testing/fake_server.h"
#include "view_test_support.h"
#include "views/shell/main_view.h"
#include "views/shell/main_window.h"
#include "views/shell/root_view.h"
#include "views/shell/shell.h"
#include "views/shell/splash_window.h"

using namespace varnel::app;
using namespace varnel::testing;
using views::Shell;
using SessionPhase = model::SessionModel::Phase;

class ProgramTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void aSecondStartRaisesTheFirstAndExits() {
    ModelTestEnvironment env;
    views::ShellOptions options;
    options.autostartDirectory = env.dir.filePath(QStringLiteral("autostart"));
    Shell shell(env.env(), options);
    shell.start();
    shell.mainWindow().showMinimized();

    program::SingleInstance first;
    QVERIFY(first.claim());
    connect(&first, &program::SingleInstance::activateRequested, &shell, &Shell::raise);
    QSignalSpy activated(&first, &program::SingleInstance::activateRequested);

    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(VARNEL_PROGRAM), {});
    QVERIFY(second.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 30000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(activated.size(), 1);
    QVERIFY(!shell.mainWindow().isMinimized());
    QVERIFY(shell.mainWindow().isVisible());

    // Another connection of this process counts as a second copy too.
    program::SingleInstance other(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other")));
    QVERIFY(!other.claim());
  }

  void theNameIsFreeAgainOnceTheFirstEnds() {
    {
      program::SingleInstance first;
      QVERIFY(first.claim());
    }
    program::SingleInstance next;
    QVERIFY(next.claim());
  }

  // Real core, real credential store, real timers: the main screen comes no earlier than 5 s.
  void aStoredAccountRestoresThroughTheSplash() {
    FakeServer server;
    const QString baseUrl = QString::fromStdString(server.base_url());
    const auto token = server.control_post("/__control/token", {{"login", "anna"}});
    const QString key = baseUrl + QStringLiteral("#1");
    QTemporaryDir dir;
    {
      QSettings settings(dir.filePath(QStringLiteral("support.conf")), QSettings::IniFormat);
      settings.setValue("support.accounts",
                        storeText({storedAccount(baseUrl, 1, QStringLiteral("Demo"))}, key));
    }
    platform::SecretServiceKeychain keychain;
    QVERIFY(keychain.set(QString::fromStdString(token.at("token").get<std::string>()),
                         platform::tokenItemName(key)));

    QElapsedTimer sinceStart;
    sinceStart.start();
    program::ProgramEnvironment environment(dir.filePath(QStringLiteral("support.conf")));
    views::ShellOptions options;
    options.autostartDirectory = dir.filePath(QStringLiteral("autostart"));
    Shell shell(environment.env(), options);
    shell.start();
    QCOMPARE(shell.model().phase(), SessionPhase::loading);
    QVERIFY(shell.splash().panel());
    QTRY_VERIFY(!shell.mainWindow().isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(shell.model().phase() != SessionPhase::loading, 30000);
    QCOMPARE(shell.model().phase(), SessionPhase::main);
    QVERIFY2(sinceStart.elapsed() >= 5000, qPrintable(QString::number(sinceStart.elapsed())));
    QVERIFY(!shell.splash().panel());
    QVERIFY(shell.mainWindow().isVisible());
    QVERIFY(qobject_cast<views::MainView*>(shell.mainWindow().rootView()->page()));
    QVERIFY(!shell.model().errorMessage());
    QVERIFY(!server.requests_for("me").empty());
    shell.shutdown();
  }
};

QTEST_MAIN(ProgramTest)
#include "tst_program.moc"

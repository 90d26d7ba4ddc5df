// The program over its real environment: a second start on the same bus raises the first and
// ends; a stored account restores through the splash against the fake support server; a start
// at login with the minimised option stays iconic under a real window manager; a core that
// cannot be loaded (in a box on a screen) and a credential store without its library both reach
// the agent.
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

#include "fakes/model_test_environment.h"
#include "fakes/unusable_keychain.h"
#include "model/model_probe.h"
#include "model/session_model.h"
#include "platform/keychain.h"
#include "platform/login_item.h"
#include "platform/secret_service_keychain.h"
#include "program/fatal_message.h"
#include "program/program_environment.h"
#include "program/quit_signals.h"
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

namespace {

// The account a profile stores without a server behind it, and its key.
const QString kStoredKey = QStringLiteral("https://a.example#1");

// Writes a settings file `file` that stores that account, and makes its folder.
void storeOneAccount(const QString& file) {
  QDir().mkpath(QFileInfo(file).path());
  QSettings settings(file, QSettings::IniFormat);
  settings.setValue(
      "support.accounts",
      storeText({storedAccount(QStringLiteral("https://a.example"), 1, QStringLiteral("Demo"))},
                kStoredKey));
}

// Runs `program` to its end; its standard output.
QString output(const QString& program, const QStringList& arguments, const QString& display) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  process.setProcessEnvironment(env);
  process.start(program, arguments);
  if (!process.waitForFinished(10000)) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

// A private X server (Xvfb, 1280×1024) with a small window manager (openbox), and what xprop
// reads from it.
class WindowManagerSession {
 public:
  WindowManagerSession() = default;
  WindowManagerSession(const WindowManagerSession&) = delete;
  WindowManagerSession& operator=(const WindowManagerSession&) = delete;
  ~WindowManagerSession() {
    for (QProcess* process : {&manager_, &server_}) {
      process->terminate();
      if (!process->waitForFinished(5000)) process->kill();
      process->waitForFinished(5000);
    }
  }

  // The tools that are missing, or empty when everything is there.
  static QStringList missingTools() {
    QStringList missing;
    for (const char* tool : {"Xvfb", "openbox", "xprop"}) {
      if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) missing << tool;
    }
    return missing;
  }

  // Empty when the server runs and the manager has taken over, else what went wrong.
  QString start() {
    // Xvfb names its display on the descriptor given: here its standard output.
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QByteArray number;
    while (!number.endsWith('\n')) {
      if (!server_.waitForReadyRead(30000)) return QStringLiteral("Xvfb named no display");
      number += server_.readAllStandardOutput();
    }
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    manager_.setProcessEnvironment(env);
    manager_.setStandardOutputFile(QProcess::nullDevice());
    manager_.setProcessChannelMode(QProcess::SeparateChannels);
    // Now and then openbox gives up right after starting on a server that has only just come
    // up; it is started again then. The server keeps its state when the last client leaves
    // (-noreset): the xprop polls below would otherwise reset it under a manager still
    // connecting.
    QByteArray said;
    for (int attempt = 0; attempt < 3; ++attempt) {
      manager_.start(QStringLiteral("openbox"), {});
      if (!manager_.waitForStarted(10000)) return QStringLiteral("openbox did not start");
      // The manager has taken over once it names itself on the root window.
      const bool managed = processUntil(
          [this] {
            return manager_.state() == QProcess::NotRunning ||
                   xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                       .contains(QStringLiteral("window id"));
          },
          30000);
      if (managed && manager_.state() == QProcess::Running) return {};
      if (manager_.state() == QProcess::Running) manager_.kill();
      manager_.waitForFinished(5000);
      said = manager_.readAllStandardError().trimmed();
      said += " (exit " + QByteArray::number(manager_.exitCode()) +
              (manager_.exitStatus() == QProcess::CrashExit ? ", crashed)" : ")");
    }
    return QStringLiteral("openbox did not take over %1: %2")
        .arg(display_, QString::fromLocal8Bit(said));
  }

  QString display() const { return display_; }
  QString xprop(const QStringList& arguments) const {
    return output(QStringLiteral("xprop"), arguments, display_);
  }
  // The managed top-level windows.
  QStringList clients() const {
    const QString list = xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
    const qsizetype hash = list.indexOf(QLatin1Char('#'));
    if (hash < 0) return {};
    QStringList ids = list.mid(hash + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& id : ids) id = id.trimmed();
    return ids;
  }
  // The ICCCM state the manager gave `window` ("Normal", "Iconic", ...).
  QString state(const QString& window) const {
    const QString text = xprop({QStringLiteral("-id"), window, QStringLiteral("WM_STATE")});
    const qsizetype at = text.indexOf(QStringLiteral("window state: "));
    if (at < 0) return {};
    return text.mid(at + 14).section(QLatin1Char('\n'), 0, 0).trimmed();
  }

 private:
  QProcess server_;
  QProcess manager_;
  QString display_;
};

}  // namespace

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

  // Stored accounts on a system without libsecret: the sign-in form says why they must sign in
  // again.
  void aCredentialStoreWithoutItsLibraryIsToldOnTheSignInForm() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("support.conf"));
    storeOneAccount(file);
    platform::SecretServiceKeychain keychain = keychainWithoutLibrary();
    program::ProgramEnvironment environment(file, &keychain);
    views::ShellOptions options;
    options.autostartDirectory = dir.filePath(QStringLiteral("autostart"));
    Shell shell(environment.env(), options);
    shell.start();
    QCOMPARE(shell.model().phase(), SessionPhase::onboarding);
    QTRY_VERIFY(shell.mainWindow().isVisible());
    const auto shown = [&] {
      for (const QLabel* label : shell.mainWindow().findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == kSignInsNotKept) return true;
      }
      return false;
    };
    QTRY_VERIFY(shown());
    shell.shutdown();
  }

  // The box a fatal error shows: its text under the German heading, until the agent closes it.
  void theFatalMessageShowsItsTextUntilClosed() {
    QString heading;
    QString text;
    // Runs in the box's own event loop, once it shows.
    QTimer::singleShot(0, [&] {
      QMessageBox* box = nullptr;
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isModal()) box = qobject_cast<QMessageBox*>(window);
      }
      QVERIFY(box);
      heading = box->text();
      text = box->informativeText();
      QTest::keyClick(box, Qt::Key_Return);
    });
    program::showFatalMessage(QStringLiteral("The core library cannot be loaded."));
    QCOMPARE(heading, QStringLiteral("VARNEL Support muss beendet werden."));
    QCOMPARE(text, QStringLiteral("The core library cannot be loaded."));

    // A quit request closes it too, also before the application's event loop runs.
    program::QuitSignals quitSignals;
    QTimer::singleShot(0, &quitSignals, &program::QuitSignals::quitRequested);
    program::showFatalMessage(QStringLiteral("The core library cannot be loaded."), &quitSignals);
  }

  // A core library that cannot be loaded ends the program with its reason on standard error and,
  // on a screen, in a box first, whether the first core call comes from the call pool (a restore)
  // or from the main thread (stored accounts without a sign-in). Without a screen no one could
  // close the box: the end is not held up.
  void aCoreThatCannotBeLoadedIsShownBeforeTheEnd_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("onScreen");
    QTest::newRow("restore") << true << true;
    QTest::newRow("sign-in form") << false << true;
    QTest::newRow("no screen") << true << false;
  }
  void aCoreThatCannotBeLoadedIsShownBeforeTheEnd() {
    QFETCH(bool, signedIn);
    QFETCH(bool, onScreen);
    std::optional<WindowManagerSession> session;
    if (onScreen) {
      const QStringList missing = WindowManagerSession::missingTools();
      if (!missing.isEmpty()) {
        QSKIP(qPrintable(QStringLiteral("needs %1 (scripts/install-deps installs them)")
                             .arg(missing.join(QStringLiteral(", ")))));
      }
      session.emplace();
      const QString failure = session->start();
      QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    storeOneAccount(config + QStringLiteral("/de.varnel.support/support.conf"));
    platform::SecretServiceKeychain keychain;
    if (signedIn) QVERIFY(keychain.set(QStringLiteral("tok"), platform::tokenItemName(kStoredKey)));
    // Found before the real one: an empty file under the core's name.
    const QString libraries = dir.filePath(QStringLiteral("lib"));
    QDir().mkpath(libraries);
    QFile broken(libraries + QStringLiteral("/" VARNEL_CORE_SONAME));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.close();

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), libraries);
    if (session) {
      env.insert(QStringLiteral("DISPLAY"), session->display());
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(VARNEL_PROGRAM), {});
    QVERIFY(run.waitForStarted());
    const auto stopRun = qScopeGuard([&] {
      run.kill();
      run.waitForFinished(5000);
      keychain.remove(platform::tokenItemName(kStoredKey));
    });
    QByteArray errors;
    QVERIFY(processUntil(
        [&] {
          errors += run.readAllStandardError();
          return errors.contains("Reinstall the program.\n") || run.state() != QProcess::Running;
        },
        30000));
    QVERIFY2(
        errors.contains("Fatal error: The core library " VARNEL_CORE_SONAME " cannot be loaded: "),
        errors.constData());
    if (session) {
      // A modal box of the program's own, in front of its window.
      const auto boxShown = [&] {
        for (const QString& window : session->clients()) {
          const QString said = session->xprop(
              {QStringLiteral("-id"), window, QStringLiteral("WM_NAME"),
               QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("_NET_WM_STATE")});
          if (said.contains(QStringLiteral("\"VARNEL Support\"")) &&
              said.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")) &&
              said.contains(QStringLiteral("_NET_WM_STATE_MODAL"))) {
            return true;
          }
        }
        return false;
      };
      QVERIFY(processUntil(boxShown, 30000));
      // It holds the end until it is closed (here: by a quit request).
      QTest::qWait(500);
      QCOMPARE(run.state(), QProcess::Running);
      run.terminate();
    }
    QVERIFY(run.waitForFinished(10000));
    QCOMPARE(run.exitStatus(), QProcess::CrashExit);
  }

  // The items the start reads ahead: the active account's token from the stored text alone, and
  // every account's through the core, the active one first; nothing for what is not a store.
  void theTokensReadAheadAreTheStoredAccounts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("active");
    QTest::addColumn<QStringList>("all");
    const QString a = QStringLiteral("https://a.example");
    const QString b = QStringLiteral("https://b.example");
    const QString tokenA = platform::tokenItemName(a + QStringLiteral("#1"));
    const QString tokenB = platform::tokenItemName(b + QStringLiteral("#2"));
    QTest::newRow("no store") << QString() << QStringList() << QStringList();
    QTest::newRow("second account active") << storeText({storedAccount(a, 1, QStringLiteral("A")),
                                                         storedAccount(b, 2, QStringLiteral("B"))},
                                                        b + QStringLiteral("#2"))
                                           << QStringList{tokenB} << QStringList{tokenB, tokenA};
    QTest::newRow("not a store") << QStringLiteral("{\"active\": 5") << QStringList()
                                 << QStringList();
  }
  void theTokensReadAheadAreTheStoredAccounts() {
    QFETCH(QString, text);
    QFETCH(QStringList, active);
    QFETCH(QStringList, all);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("support.conf"));
    if (!text.isNull()) {
      QSettings settings(file, QSettings::IniFormat);
      settings.setValue("support.accounts", text);
    }
    QCOMPARE(program::activeTokenName(file), active);
    QCOMPARE(program::tokenNamesToPrefetch(file), all);
  }

  // Started at login with "Dabei minimiert starten" on: the one window is iconic from its first
  // mapping and stays so while an account is restored behind it, with no splash.
  void aLoginStartStaysIconicUnderAWindowManager_data() {
    QTest::addColumn<bool>("stored");
    QTest::newRow("fresh profile") << false;
    QTest::newRow("account restored") << true;
  }
  void aLoginStartStaysIconicUnderAWindowManager() {
    QFETCH(bool, stored);
    const QStringList missing = WindowManagerSession::missingTools();
    if (!missing.isEmpty()) {
      QSKIP(qPrintable(QStringLiteral("needs %1 (scripts/install-deps installs them)")
                           .arg(missing.join(QStringLiteral(", ")))));
    }
    WindowManagerSession session;
    const QString failure = session.start();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString program = QStringLiteral(VARNEL_PROGRAM);
    std::unique_ptr<FakeServer> server;
    {
      QDir().mkpath(config + QStringLiteral("/de.varnel.support"));
      QSettings settings(config + QStringLiteral("/de.varnel.support/support.conf"),
                         QSettings::IniFormat);
      platform::LoginItem loginItem(config + QStringLiteral("/autostart"), program, settings, true);
      QVERIFY(loginItem.set(true));
      loginItem.setStartsMinimized(true);
      if (stored) {
        server = std::make_unique<FakeServer>();
        const QString baseUrl = QString::fromStdString(server->base_url());
        const auto token = server->control_post("/__control/token", {{"login", "anna"}});
        const QString key = baseUrl + QStringLiteral("#1");
        settings.setValue("support.accounts",
                          storeText({storedAccount(baseUrl, 1, QStringLiteral("Demo"))}, key));
        platform::SecretServiceKeychain keychain;
        QVERIFY(keychain.set(QString::fromStdString(token.at("token").get<std::string>()),
                             platform::tokenItemName(key)));
      }
    }

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), session.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(program, {QLatin1String(platform::LoginItem::kAutostartArgument)});
    QVERIFY(run.waitForStarted());
    const auto stopRun = qScopeGuard([&run] {
      run.terminate();
      if (!run.waitForFinished(10000)) run.kill();
      run.waitForFinished(5000);
    });

    // Managed, and its state set by the manager; then anything the program does right after.
    QVERIFY(processUntil(
        [&] {
          const QStringList managed = session.clients();
          return !managed.isEmpty() && !session.state(managed.first()).isEmpty();
        },
        30000));
    QTest::qWait(500);
    QStringList windows = session.clients();
    QCOMPARE(windows.size(), 1);  // no splash
    QCOMPARE(session.state(windows.first()), QStringLiteral("Iconic"));

    if (stored) {
      // The restore reaches the main screen (its theme is fetched right after) and builds
      // nothing that would bring the window up.
      QVERIFY(processUntil([&] { return !server->requests_for("theme").empty(); }, 30000));
      QTest::qWait(500);
      windows = session.clients();
      QCOMPARE(windows.size(), 1);
      QCOMPARE(session.state(windows.first()), QStringLiteral("Iconic"));
    }
    QCOMPARE(run.state(), QProcess::Running);
  }
};

QTEST_MAIN(ProgramTest)
#include "tst_program.moc"

// Quitting in every state an agent can quit in: mid-call, mid-upload, mid-reconnect, with a
// window open. The program stops within a second or two, every live socket ends, and the
// account store and the credential store stay as they were.
#include <QFile>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <csignal>

#include "e2e_rig.h"
#include "model/session_model.h"
#include "model_probe.h"
#include "platform/keychain.h"
#include "views/shell/settings_window.h"
#include "views/shell/shell.h"

using namespace varnel::e2e;
using varnel::app::platform::tokenItemName;
using namespace std::chrono_literals;

namespace {

// The stores as the program left them: the account store's text and each account's token.
struct Stores {
  QString accounts;
  QStringList tokens;
  bool operator==(const Stores&) const = default;
};

Stores readStores(E2eRig& rig) {
  rig.settings().sync();
  Stores stores{rig.settings().value("support.accounts").toString(), {}};
  for (int i = 0; i < kServers; ++i) {
    stores.tokens.append(rig.keychain().get(tokenItemName(rig.slot(i).key)).value_or(QString()));
  }
  return stores;
}

void hangAll(E2eRig& rig) {
  for (int i = 0; i < kServers; ++i) {
    rig.server(i).control_post("/__control/hang", {{"hang", true}});
  }
}

// A state to quit in; true once the program is in it.
using Enter = std::function<bool(E2eRig&)>;

const struct {
  const char* name;
  Enter enter;
} kStates[] = {
    {"mid-call",
     [](E2eRig& rig) {
       hangAll(rig);
       rig.model().reloadSessions(true);
       rig.model().openById(103, rig.slot(kPolled).key);
       return rig.waitFor([&] { return rig.model().sessionsLoading(); }, 5000);
     }},
    {"mid-upload",
     [](E2eRig& rig) {
       if (!rig.openConversation(kLive, 104)) return false;
       const QString path = rig.dir().filePath(QStringLiteral("bericht.pdf"));
       QFile file(path);
       if (!file.open(QIODevice::WriteOnly)) return false;
       file.write(QByteArray("%PDF-1.4\n") + QByteArray(3 * 1024 * 1024, 'x'));
       file.close();
       rig.server(kLive).script_fault("upload_chunk",
                                      {{"kind", "delay"}, {"delay_ms", 20000}, {"times", -1}});
       rig.model().uploadAttachment(path, QStringLiteral("bericht.pdf"));
       return rig.waitFor([&] { return !rig.server(kLive).requests_for("upload_chunk").empty(); },
                          15000);
     }},
    {"mid-reconnect",
     [](E2eRig& rig) {
       for (int server : {kLive, kTls}) {
         rig.server(server).relay_fault({{"kind", "stall"}, {"seconds", 30}, {"times", -1}});
         rig.server(server).relay_close(1000, true);
       }
       return rig.waitFor(
           [&] {
             return rig.model().linkStates().value(rig.slot(kLive).key) ==
                    varnel::app::model::LinkState::down;
           },
           10000);
     }},
    {"with the settings window open",
     [](E2eRig& rig) {
       rig.shell().showSettings();
       return rig.waitFor(
           [&] {
             return rig.shell().settingsWindow() != nullptr &&
                    rig.shell().settingsWindow()->isVisible();
           },
           5000);
     }},
};

// A home for one run of the program: its settings with one stored account for `server` (agent
// anna) and her token in the credential store, which goes again with the home.
struct ProgramHome {
  explicit ProgramHome(varnel::testing::FakeServer& server)
      : base(QString::fromStdString(server.base_url())),
        key(base + QStringLiteral("#1")),
        configDir(dir.filePath(QStringLiteral("config"))),
        settings(configDir + QStringLiteral("/de.varnel.support/support.conf"),
                 QSettings::IniFormat),
        token(QString::fromStdString(server.issue_token("anna"))) {
    settings.setValue(
        "support.accounts",
        varnel::testing::storeText({varnel::testing::storedAccount(base, 1, QStringLiteral("Haus"),
                                                                   QStringLiteral("anna"))},
                                   key));
    settings.sync();
    stored = keychain.set(token, tokenItemName(key));
  }
  ~ProgramHome() { keychain.remove(tokenItemName(key)); }

  // Starts `program` in this home; its standard output is read by the test, errors pass.
  void start(QProcess& process, const QString& program,
             const QList<std::pair<QString, QString>>& extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    for (const auto& [name, value] : extra) env.insert(name, value);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {});
  }

  QTemporaryDir dir;
  QString base;
  QString key;
  QString configDir;
  QSettings settings;
  varnel::app::platform::SecretServiceKeychain keychain;
  QString token;
  bool stored = false;
};

// Reads the process's output lines until one equals `line`.
bool waitForLine(QProcess& process, const QByteArray& line, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    while (process.canReadLine()) {
      if (process.readLine().trimmed() == line) return true;
    }
    if (process.state() == QProcess::NotRunning) return false;
    process.waitForReadyRead(100);
  }
  return false;
}

}  // namespace

class ShutdownTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void quitIn_data() {
    QTest::addColumn<int>("state");
    for (int i = 0; i < int(std::size(kStates)); ++i) QTest::newRow(kStates[i].name) << i;
  }
  void quitIn() {
    QFETCH(int, state);
    E2eRig rig;
    const QString started = rig.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const Stores before = readStores(rig);
    QVERIFY(kStates[state].enter(rig));

    const qint64 took = rig.quit();
    QVERIFY2(took < 2000, qPrintable(QStringLiteral("quit took %1 ms").arg(took)));
    // Every live socket ends: the relays see no connection left.
    for (int server : {kLive, kTls}) {
      QVERIFY(rig.waitFor([&] { return rig.server(server).relay_log()["connected"] == 0; }, 3000));
    }
    QCOMPARE(readStores(rig), before);
  }

  // The program itself, ended by the session (SIGTERM) while its server keeps it waiting: it
  // does not wait out the call, and leaves its stores as they were.
  void theProgramEndsWhileItsServerHangs() {
    varnel::testing::FakeServer server;
    ProgramHome home(server);
    QVERIFY(home.stored);
    QSettings& settings = home.settings;

    QProcess program;
    home.start(program, QStringLiteral(VARNEL_PROGRAM));
    QVERIFY(program.waitForStarted());
    // Signed in, listing and linked; then every answer takes a minute, and an event makes the
    // program reload its list.
    QTRY_VERIFY_WITH_TIMEOUT(!server.requests_for("session_list").empty(), 30000);
    QVERIFY(server.wait_for_subscribers(1, std::chrono::seconds(30)));
    settings.sync();
    const QString restored = settings.value("support.accounts").toString();
    server.script_fault("*", {{"kind", "delay"}, {"delay_ms", 60000}, {"times", -1}});
    const std::size_t seen = server.requests().size();
    server.push_event("support:queued", {{"session_id", 102}});
    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() > seen, 10000);

    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(10000));
    const qint64 took = timer.elapsed();
    server.clear_faults();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(took < 3000, qPrintable(QStringLiteral("the program took %1 ms to end").arg(took)));
    settings.sync();
    QCOMPARE(settings.value("support.accounts").toString(), restored);
    QCOMPARE(home.keychain.get(tokenItemName(home.key)), std::optional(home.token));
  }

  // In the middle of a burst of 300 live events over a list of 2,000 sessions (one of them with
  // a 3 MB last message), the agent writes and the session ends the program right after
  // (SIGTERM): a reply sent with Return, or a canned-response save that the server first answers
  // with a 503 two seconds later (its retry comes after the reads' grace). The write still
  // lands, and the program ends soon after.
  void aWriteJustBeforeTheEndLands_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("action");
    // Where the server keeps what was written (a JSON pointer into its state), and the member
    // that holds the text.
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("refusedFirst");
    QTest::newRow("reply") << "reply"
                           << "send_agent_message"
                           << "/messages/104"
                           << "body" << false;
    QTest::newRow("canned-response save retrying after a 503") << "canned"
                                                               << "save_canned"
                                                               << "/canned"
                                                               << "title" << true;
  }
  void aWriteJustBeforeTheEndLands() {
    QFETCH(QString, command);
    QFETCH(QString, action);
    QFETCH(QString, kept);
    QFETCH(QString, field);
    QFETCH(bool, refusedFirst);
    varnel::testing::FakeServer server;
    server.control_post("/__control/bulk",
                        {{"sessions", 2000}, {"status", "active"}, {"agent_id", 1}});
    server.control_post("/__control/customer_message",
                        {{"session_id", 105}, {"body", std::string(3 * 1024 * 1024, 'x')}});
    ProgramHome home(server);
    QVERIFY(home.stored);
    QProcess probe;
    home.start(probe, QStringLiteral(VARNEL_REPLY_PROBE),
               {{QStringLiteral("VARNEL_PROBE_SESSION"), QStringLiteral("104")}});
    QVERIFY(probe.waitForStarted());
    QVERIFY(waitForLine(probe, "ready", 60000));
    // A second on, so that the burst's first reload starts at once.
    QTest::qWait(1500);

    if (refusedFirst) {
      server.script_fault(action.toStdString(),
                          {{"kind", "status"}, {"status", 503}, {"delay_ms", 2000}});
    }
    const std::size_t listsBefore = server.requests_for("session_list").size();
    server.control_post("/__control/event", {{"topic", "support:queued"},
                                             {"data", {{"session_id", 102}}},
                                             {"count", 300},
                                             {"interval_ms", 3},
                                             {"background", true}});
    QVERIFY(QTest::qWaitFor(
        [&] { return server.requests_for("session_list").size() > listsBefore; }, 10000));
    const std::string text = "Geschrieben kurz vor dem Ende";
    QElapsedTimer timer;
    timer.start();
    probe.write(command.toUtf8() + ' ' + QByteArray::fromStdString(text) + '\n');
    QVERIFY(waitForLine(probe, "sent", 10000));
    QVERIFY(probe.waitForFinished(15000));
    const qint64 took = timer.elapsed();
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);

    const auto holds = [&](const nlohmann::json& record) {
      return record.value(field.toStdString(), std::string()) == text;
    };
    const auto requests = server.requests_for(action.toStdString());
    const int attempts =
        int(std::count_if(requests.begin(), requests.end(),
                          [&](const auto& request) { return holds(request.json_body()); }));
    const nlohmann::json records =
        server.state().value(nlohmann::json::json_pointer(kept.toStdString()), nlohmann::json());
    const int landed = int(std::count_if(records.begin(), records.end(), holds));
    const std::size_t lists = server.requests_for("session_list").size() - listsBefore;

    qInfo(
        "landed: %d after %d attempts; the program ended %lld ms after the write; %zu list "
        "requests",
        landed, attempts, took, lists);
    QCOMPARE(landed, 1);
    QCOMPARE(attempts, refusedFirst ? 2 : 1);
    QVERIFY2(took < 8000, qPrintable(QStringLiteral("the program took %1 ms to end").arg(took)));
  }
};

QTEST_MAIN(ShutdownTest)
#include "tst_e2e_shutdown.moc"

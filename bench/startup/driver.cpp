// Start-up benchmark: time from launch to the first exposed window for a bare Qt window, the
// program with an empty profile (main window) and with one stored account (splash), and from
// launch to the main view once a stored account is restored against the fake server; median of
// N launches each, interleaved. Then the memory (PSS) of the program showing the demo's sessions
// beside the bare window's. Run inside a desktop session (scripts/with-test-session for a
// private bus and keyring, or under Xvfb with QT_QPA_PLATFORM=xcb).
//
//   bench_startup [launches=20]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/keychain.h"
#include "platform/secret_service_keychain.h"
#include "testing/fake_server.h"

namespace {

struct Profile {
  QTemporaryDir dir;
  void store(const QString& baseUrl, int64_t userId) {
    const QString key = baseUrl + QStringLiteral("#") + QString::number(userId);
    QJsonObject account{{"base_url", baseUrl}, {"label", "Bench"}, {"user_id", qint64(userId)}};
    const QJsonObject store{{"accounts", QJsonArray{account}}, {"active", key}};
    QDir().mkpath(dir.filePath(QStringLiteral("config/de.varnel.support")));
    QSettings settings(dir.filePath(QStringLiteral("config/de.varnel.support/support.conf")),
                       QSettings::IniFormat);
    settings.setValue("support.accounts",
                      QString::fromUtf8(QJsonDocument(store).toJson(QJsonDocument::Compact)));
  }
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    return env;
  }
};

// Starts `program`, waits for a stdout line starting with `marker`; returns the milliseconds
// (negative on time-out). The process is left running.
double launchUntil(QProcess& process, const QString& program, const QProcessEnvironment& env,
                   const QByteArray& marker, int timeoutMs = 30000) {
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setStandardErrorFile(QProcess::nullDevice());
  QElapsedTimer timer;
  timer.start();
  process.start(program, {});
  QByteArray seen;
  while (timer.elapsed() < timeoutMs) {
    if (!process.waitForReadyRead(100) && process.state() == QProcess::NotRunning) break;
    seen += process.readAllStandardOutput();
    if (seen.contains(marker)) return double(timer.nsecsElapsed()) / 1e6;
  }
  return -1;
}

void stop(QProcess& process) {
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(5000);
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Proportional set size in KiB, from /proc/<pid>/smaps_rollup.
long pssKiB(qint64 pid) {
  QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').first().toLong();
  }
  return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const int launches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const QString appProbe = QStringLiteral(VARNEL_APP_PROBE);
  const QString bareProbe = QStringLiteral(VARNEL_BARE_PROBE);

  // One account whose server does not answer: the splash shows, the restore fails later.
  const QString unreachable = QStringLiteral("http://127.0.0.1:9");
  varnel::app::platform::SecretServiceKeychain keychain;
  if (!keychain.set(QStringLiteral("bench-token"),
                    varnel::app::platform::tokenItemName(unreachable + QStringLiteral("#1")))) {
    std::fprintf(stderr, "no keyring: run inside scripts/with-test-session\n");
    return 1;
  }

  // One account whose server answers: the splash, the restore, then the main view.
  varnel::testing::FakeServer server({.extra_args = {"--demo"}});
  const auto token = server.control_post("/__control/token", {{"login", "demo"}});
  const QString demoUrl = QString::fromStdString(server.base_url());
  const int64_t demoAgent = token.at("agent_id").get<int64_t>();
  keychain.set(QString::fromStdString(token.at("token").get<std::string>()),
               varnel::app::platform::tokenItemName(demoUrl + QStringLiteral("#") +
                                                    QString::number(demoAgent)));

  std::vector<double> bare, empty, stored, restored;
  for (int i = 0; i < launches; ++i) {
    {
      Profile profile;
      QProcess process;
      bare.push_back(launchUntil(process, bareProbe, profile.environment(), "exposed"));
      stop(process);
    }
    {
      Profile profile;
      QProcess process;
      empty.push_back(launchUntil(process, appProbe, profile.environment(), "exposed"));
      stop(process);
    }
    {
      Profile profile;
      profile.store(unreachable, 1);
      QProcess process;
      stored.push_back(launchUntil(process, appProbe, profile.environment(), "exposed"));
      stop(process);
    }
    {
      Profile profile;
      profile.store(demoUrl, demoAgent);
      QProcessEnvironment env = profile.environment();
      env.insert(QStringLiteral("VARNEL_PROBE_MAIN"), QStringLiteral("1"));
      QProcess process;
      restored.push_back(launchUntil(process, appProbe, env, "main"));
      stop(process);
    }
  }
  for (const auto* series : {&bare, &empty, &stored, &restored}) {
    if (std::any_of(series->begin(), series->end(), [](double v) { return v < 0; })) {
      std::fprintf(stderr, "a probe never showed a window\n");
      return 1;
    }
  }
  const double bareMs = median(bare);
  std::printf(
      "platform: %s, %d launches each, median ms from launch to first exposed window\n",
      qgetenv("QT_QPA_PLATFORM").isEmpty() ? "default" : qgetenv("QT_QPA_PLATFORM").constData(),
      launches);
  std::printf("  bare QApplication + QMainWindow   %8.1f\n", bareMs);
  std::printf("  program, empty profile (window)   %8.1f  (%.2fx)\n", median(empty),
              median(empty) / bareMs);
  std::printf("  program, one account (splash)     %8.1f  (%.2fx)\n", median(stored),
              median(stored) / bareMs);
  std::printf("  program, one account (main view)  %8.1f  (%.2fx; the splash holds it 5 s)\n",
              median(restored), median(restored) / bareMs);

  // Memory with the demo's sessions on screen.
  Profile profile;
  profile.store(demoUrl, demoAgent);
  QProcessEnvironment env = profile.environment();
  env.insert(QStringLiteral("VARNEL_PROBE_MAIN"), QStringLiteral("1"));
  QProcess program;
  if (launchUntil(program, appProbe, env, "main") < 0) {
    std::fprintf(stderr, "the program never reached its main screen\n");
    return 1;
  }
  QThread::sleep(3);  // the session list and presence load
  const long appPss = pssKiB(program.processId());
  stop(program);
  Profile bareProfile;
  QProcess bareProcess;
  launchUntil(bareProcess, bareProbe, bareProfile.environment(), "exposed");
  QThread::sleep(1);
  const long barePss = pssKiB(bareProcess.processId());
  stop(bareProcess);
  std::printf("PSS: program signed in to the demo, main screen %ld KiB; bare window %ld KiB\n",
              appPss, barePss);
  return 0;
}

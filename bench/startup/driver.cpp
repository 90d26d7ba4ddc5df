// Start-up benchmark: the time from launching a process to its first painted window, for a bare
// Qt window with the program's menu bar and style, the floors under the program's start (the
// bare window after the single-instance bus claim and the settings read; the same after one
// blocking read of the credential store too), the program with a fresh profile (its main
// window) and the program with one stored account (its splash), launched in turn, the order
// rotated every round, N rounds; reported as median and spread (quartiles) with the ratios of
// medians to the bare window and to the row's floor, and the part before main(). With
// --restore, also the time to the main screen of an account restored against the fake server
// (the splash holds it 5 s).
//
// Measure it as it is meant: a Release build, a private session under Xvfb, cores pinned:
//   scripts/with-test-session xvfb-run -a -s "-screen 0 1280x1024x24"
//       env QT_QPA_PLATFORM=xcb taskset -c 4-7 build/rel/bench/startup/bench_startup 30
// (one command line).
//
//   bench_startup [rounds=30] [--restore]
// VARNEL_BENCH_OTHER_APP_PROBE names another build's program probe to launch in the same rounds.
#include <sched.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

#include "platform/keychain.h"
#include "platform/secret_service_keychain.h"
#include "testing/fake_server.h"

namespace {

double monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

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

// The moments a probe reported, in ms after its launch.
struct Launch {
  double main = -1;
  double marked = -1;
  double cpu = -1;  // main-thread CPU time up to the mark, when the probe reports it
};

// Starts `program`, reads its lines until one starts with `marker` (and, when `kind` is given,
// names that kind of window third); the process is left running.
std::optional<Launch> launch(QProcess& process, const QString& program,
                             const QProcessEnvironment& env, const QByteArray& marker,
                             const QByteArray& kind = {}, int timeoutMs = 30000) {
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setStandardErrorFile(QProcess::nullDevice());
  const double launched = monotonicMs();
  process.start(program, {});
  QByteArray seen;
  Launch result;
  while (monotonicMs() - launched < timeoutMs) {
    if (!process.waitForReadyRead(100) && process.state() == QProcess::NotRunning) break;
    seen += process.readAllStandardOutput();
    QList<QByteArray> lines = seen.split('\n');
    lines.removeLast();  // not yet ended
    for (const QByteArray& line : std::as_const(lines)) {
      const QList<QByteArray> words = line.split(' ');
      if (words.size() < 2) continue;
      bool ok = false;
      const double at = words[1].toDouble(&ok) - launched;
      if (!ok) continue;
      if (words[0] == "main") result.main = at;
      if (words[0] == marker && result.marked < 0 &&
          (kind.isEmpty() || (words.size() > 3 && words[3] == kind))) {
        result.marked = at;
        if (words.size() > 2) result.cpu = words[2].toDouble();
      }
    }
    if (result.marked >= 0) return result;
  }
  return std::nullopt;
}

// Ends the probe and lets the X server, the bus and the keyring finish with it, so that the
// next launch does not pay for the teardown of this one.
void stop(QProcess& process) {
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(5000);
  }
  QThread::msleep(250);
}

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double at = q * double(values.size() - 1);
  const auto low = size_t(at);
  const size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (at - double(low));
}

struct Series {
  const char* name;
  std::function<std::optional<Launch>()> run;
  // The series whose median is this one's floor, if any.
  std::optional<size_t> floor;
  std::vector<double> painted;
  std::vector<double> beforeMain;
  std::vector<double> cpu;
};

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  int rounds = 30;
  bool restore = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--restore") == 0) {
      restore = true;
    } else {
      rounds = std::max(1, std::atoi(argv[i]));
    }
  }
  const QString appProbe = QStringLiteral(VARNEL_APP_PROBE);
  const QString bareProbe = QStringLiteral(VARNEL_BARE_PROBE);
  const QString floorProbe = QStringLiteral(VARNEL_FLOOR_PROBE);
  const QString floorKeyringProbe = QStringLiteral(VARNEL_FLOOR_KEYRING_PROBE);
  // Another build's program probe, launched in the same rounds (before and after a change).
  const QString otherProbe = qEnvironmentVariable("VARNEL_BENCH_OTHER_APP_PROBE");

  // One account whose server does not answer: the splash shows, the restore fails later.
  const QString unreachable = QStringLiteral("http://127.0.0.1:9");
  varnel::app::platform::SecretServiceKeychain keychain;
  if (!keychain.set(QStringLiteral("bench-token"),
                    varnel::app::platform::tokenItemName(unreachable + QStringLiteral("#1")))) {
    std::fprintf(stderr, "no keyring: run inside scripts/with-test-session\n");
    return 1;
  }

  std::vector<Series> series;
  // A fresh profile shows the program's main window first; with a stored account its splash is
  // the window that matters (the main window stays back until the restore ends). The baselines
  // show their window either way.
  const auto painted = [&](const QString& probe, bool stored, const char* window = "window") {
    return [&, probe, stored, window] {
      Profile profile;
      if (stored) profile.store(unreachable, 1);
      QProcess process;
      auto result = launch(process, probe, profile.environment(), "painted", window);
      stop(process);
      return result;
    };
  };
  constexpr size_t kFreshFloor = 1;
  constexpr size_t kStoredFloor = 2;
  series.push_back({"bare QMainWindow, menu bar, Fusion", painted(bareProbe, false), {}});
  series.push_back({"floor: bare + bus claim + settings", painted(floorProbe, false), {}});
  series.push_back({"floor: the above + one keyring read", painted(floorKeyringProbe, true), {}});
  series.push_back({"program, fresh profile (window)", painted(appProbe, false), kFreshFloor});
  series.push_back(
      {"program, one stored account (splash)", painted(appProbe, true, "splash"), kStoredFloor});
  if (!otherProbe.isEmpty()) {
    series.push_back(
        {"other build, fresh profile (window)", painted(otherProbe, false), kFreshFloor});
    series.push_back(
        {"other build, one stored account", painted(otherProbe, true, "splash"), kStoredFloor});
  }

  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < series.size(); ++i) {
      Series& s = series[(i + size_t(round)) % series.size()];
      const auto result = s.run();
      if (!result) {
        std::fprintf(stderr, "%s: no window was painted\n", s.name);
        return 1;
      }
      s.painted.push_back(result->marked);
      s.beforeMain.push_back(result->main);
      s.cpu.push_back(result->cpu);
    }
  }

  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int pinned = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : -1;
  std::printf(
      "platform %s, %d CPUs allowed, %d rounds, ms from launch (median [q1 .. q3])\n",
      qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default")).toUtf8().constData(),
      pinned, rounds);
  std::printf("  %-38s %24s %7s %8s %20s %21s\n", "", "first paint", "/bare", "/floor",
              "before main()", "main-thread CPU");
  const double bare = quantile(series[0].painted, 0.5);
  for (const Series& s : series) {
    const double median = quantile(s.painted, 0.5);
    char floorRatio[16] = "";
    if (s.floor) {
      std::snprintf(floorRatio, sizeof floorRatio, "%.2fx",
                    median / quantile(series[*s.floor].painted, 0.5));
    }
    std::printf(
        "  %-38s %7.1f [%6.1f .. %6.1f] %6.2fx %8s %6.1f [%4.1f .. %4.1f] %6.1f [%4.1f .. "
        "%4.1f]\n",
        s.name, median, quantile(s.painted, 0.25), quantile(s.painted, 0.75), median / bare,
        floorRatio, quantile(s.beforeMain, 0.5), quantile(s.beforeMain, 0.25),
        quantile(s.beforeMain, 0.75), quantile(s.cpu, 0.5), quantile(s.cpu, 0.25),
        quantile(s.cpu, 0.75));
  }

  if (restore) {
    // One account whose server answers: the splash, the restore, then the main view.
    varnel::testing::FakeServer server({.extra_args = {"--demo"}});
    const auto token = server.control_post("/__control/token", {{"login", "demo"}});
    const QString demoUrl = QString::fromStdString(server.base_url());
    const int64_t demoAgent = token.at("agent_id").get<int64_t>();
    keychain.set(QString::fromStdString(token.at("token").get<std::string>()),
                 varnel::app::platform::tokenItemName(demoUrl + QStringLiteral("#") +
                                                      QString::number(demoAgent)));
    std::vector<double> restored;
    for (int i = 0; i < std::min(rounds, 5); ++i) {
      Profile profile;
      profile.store(demoUrl, demoAgent);
      QProcessEnvironment env = profile.environment();
      env.insert(QStringLiteral("VARNEL_PROBE_MAIN"), QStringLiteral("1"));
      QProcess process;
      const auto result = launch(process, appProbe, env, "main-screen");
      stop(process);
      if (!result) {
        std::fprintf(stderr, "the program never reached its main screen\n");
        return 1;
      }
      restored.push_back(result->marked);
    }
    std::printf("  %-38s %7.1f  (the splash holds it 5 s)\n", "program, restored (main screen)",
                quantile(restored, 0.5));
  }
  return 0;
}

// Memory of the program with a full working day's data beside a bare Qt list of as many names:
// three fake servers of 3,400 sessions each (10,200 in all), the program signed in to all three,
// every account's sessions listed ("Alle Konten", list type "all") and one conversation of 2,000
// messages open; then a bare QApplication with a QListView of 10,200 names. Reports both PSS
// (/proc/<pid>/smaps_rollup) once shown and settled, the ratio, the 60 MB check, the time to
// load the full list and where the program's memory lies. Run inside a desktop session with a
// keyring: scripts/with-test-session (offscreen), or under Xvfb.
//
//   bench_memory [runs=3]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "testing/fake_server.h"

namespace {

using varnel::testing::FakeServer;

constexpr int kServers = 3;
constexpr int kSessionsPerServer = 3400;
constexpr int kFixtureSessions = 6;  // what a fresh fake server already holds
constexpr int kMessages = 2000;
constexpr int kMessageBlock = 100;  // customer and agent take turns in blocks of this many
constexpr double kMiB = 1024 * 1024;
constexpr unsigned long kSettleMs = 3500;  // the program's probe: 500 ms to show, 3 s to settle

// Fills one server: a working day of closed, active and queued sessions, each with a last
// message; returns the id of an active session.
int64_t fill(const FakeServer& server) {
  const int bulk = kSessionsPerServer - kFixtureSessions;
  const int active = 300, queued = 94;
  const struct {
    int count;
    const char* status;
    bool mine;
  } parts[] = {
      {bulk - active - queued, "closed", true}, {queued, "queue", false}, {active, "active", true}};
  int64_t last = 0;
  for (const auto& part : parts) {
    nlohmann::json body{{"sessions", part.count},
                        {"status", part.status},
                        {"agent_id", part.mine ? nlohmann::json(1) : nlohmann::json()},
                        {"messages_per_session", 1}};
    last = server.control_post("/__control/bulk", body).at("session_ids").at(1).get<int64_t>();
  }
  return last;
}

// Gives `session` kMessages messages in all (it has one), customer and agent by turns.
void fillConversation(const FakeServer& server, int64_t session) {
  int have = 1;
  for (int block = 0; have < kMessages; ++block) {
    const int count = std::min(kMessageBlock - (block == 0 ? 1 : 0), kMessages - have);
    server.control_post("/__control/bulk", {{"messages",
                                             {{"session_id", session},
                                              {"count", count},
                                              {"sender", block % 2 ? "agent" : "customer"}}}});
    have += count;
  }
}

// Starts `program` with `env` in a fresh profile.
void launch(QProcess& process, const QString& program, QProcessEnvironment env,
            const QTemporaryDir& profile) {
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), profile.filePath(QStringLiteral("cache")));
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(program, {});
}

// Waits for the stdout line starting with `marker` and returns it; empty on time-out, on exit
// or on a "failed" line (reported on stderr). `seen` keeps what was read across calls.
QByteArray waitFor(QProcess& process, const QByteArray& marker, QByteArray& seen,
                   int timeoutMs = 180000) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    for (const QByteArray& line : seen.split('\n')) {
      if (line.startsWith(marker) && seen.contains(line + '\n')) return line;
      if (line.startsWith("failed")) {
        std::fprintf(stderr, "probe %s\n", line.constData());
        return {};
      }
    }
    if (timer.elapsed() > timeoutMs) return {};
    if (!process.waitForReadyRead(100) && process.state() == QProcess::NotRunning) return {};
    seen += process.readAllStandardOutput();
  }
}

void stop(QProcess& process) {
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(5000);
  }
}

long kibOf(const QByteArray& line) {
  return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLong();
}

// From /proc/<pid>/smaps_rollup, in KiB: PSS (shared pages split among their users), USS (pages
// of this process alone) and RSS. Only PSS is the target; USS does not move with what other
// processes on the machine happen to share.
struct Rollup {
  long pss = -1, uss = -1, rss = -1;
};

Rollup rollup(qint64 pid) {
  QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
  Rollup out;
  if (!file.open(QIODevice::ReadOnly)) return out;
  long privateKiB = 0;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.startsWith("Pss:")) out.pss = kibOf(line);
    if (line.startsWith("Rss:")) out.rss = kibOf(line);
    if (line.startsWith("Private_")) privateKiB += kibOf(line);
  }
  out.uss = privateKiB;
  return out;
}

// PSS per mapped file (anonymous memory as "[anon]"), largest first.
std::vector<std::pair<long, QByteArray>> pssByMapping(qint64 pid) {
  QFile file(QStringLiteral("/proc/%1/smaps").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QMap<QByteArray, long> sums;
  QByteArray name;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const qsizetype space = line.indexOf(' ');
    if (space <= 0) continue;
    if (!line.left(space).endsWith(':')) {  // a mapping's header line
      const QList<QByteArray> fields = line.simplified().split(' ');
      name = fields.size() >= 6 ? fields.mid(5).join(' ') : QByteArray("[anon]");
    } else if (line.startsWith("Pss:")) {
      sums[name] += kibOf(line);
    }
  }
  std::vector<std::pair<long, QByteArray>> out;
  for (auto it = sums.constBegin(); it != sums.constEnd(); ++it) {
    out.emplace_back(it.value(), it.key());
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  return out;
}

struct Reading {
  Rollup sizes;
  std::vector<std::pair<long, QByteArray>> mappings;
};

Reading read(qint64 pid) {
  return {rollup(pid), pssByMapping(pid)};
}

// One launch of the program: its reading once settled, and what it reported.
struct ProgramRun {
  Reading reading;
  QList<QByteArray> listed;   // "listed", ms, rows, heap signed in, heap listed
  QList<QByteArray> settled;  // "settled", heap in use, free in the arenas
};

std::optional<ProgramRun> runProgram(const QProcessEnvironment& env) {
  QTemporaryDir profile;
  QProcess process;
  QByteArray seen;
  launch(process, QStringLiteral(VARNEL_APP_PROBE), env, profile);
  ProgramRun run;
  run.listed = waitFor(process, "listed", seen).split(' ');
  if (run.listed.size() > 1) run.settled = waitFor(process, "settled", seen).split(' ');
  const bool settled = run.settled.size() > 1;
  if (settled) run.reading = read(process.processId());
  stop(process);
  if (!settled) return std::nullopt;
  return run;
}

std::optional<Reading> runBare(const QProcessEnvironment& env) {
  QTemporaryDir profile;
  QProcess process;
  QByteArray seen;
  launch(process, QStringLiteral(VARNEL_BARE_PROBE), env, profile);
  const bool shown = !waitFor(process, "shown", seen).isEmpty();
  std::optional<Reading> reading;
  if (shown) {
    QThread::msleep(kSettleMs);  // as long as the program settles after showing
    reading = read(process.processId());
  }
  stop(process);
  return reading;
}

template <typename T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? T() : values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int totalSessions = kServers * kSessionsPerServer;

  std::vector<std::unique_ptr<FakeServer>> servers;
  QStringList urls;
  int64_t openId = 0;
  QElapsedTimer fillTimer;
  fillTimer.start();
  try {
    for (int i = 0; i < kServers; ++i) {
      servers.push_back(std::make_unique<FakeServer>());
      const int64_t active = fill(*servers.back());
      if (i == 0) {
        openId = active;
        fillConversation(*servers.back(), openId);
      }
      urls.append(QString::fromStdString(servers.back()->base_url()));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake servers: %s\n", e.what());
    return 1;
  }
  std::printf("data: %d servers x %d sessions = %d, one conversation of %d messages (%.1f s)\n",
              kServers, kSessionsPerServer, totalSessions, kMessages,
              double(fillTimer.elapsed()) / 1000);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VARNEL_MEMORY_SERVERS"), urls.join(u' '));
  env.insert(QStringLiteral("VARNEL_MEMORY_OPEN"), QString::number(openId));
  env.insert(QStringLiteral("VARNEL_MEMORY_SESSIONS"), QString::number(totalSessions));
  env.insert(QStringLiteral("VARNEL_MEMORY_MESSAGES"), QString::number(kMessages));

  // Program and bare list by turns: PSS moves with what other processes share at the moment.
  std::vector<long> pss, uss, rss, barePss, bareUss, bareRss, listMs;
  std::optional<ProgramRun> last;
  std::optional<Reading> lastBare;
  for (int i = 0; i < runs; ++i) {
    last = runProgram(env);
    if (!last) {
      std::fprintf(stderr, "the program never showed the data\n");
      return 1;
    }
    lastBare = runBare(env);
    if (!lastBare) {
      std::fprintf(stderr, "the bare list never showed\n");
      return 1;
    }
    pss.push_back(last->reading.sizes.pss);
    uss.push_back(last->reading.sizes.uss);
    rss.push_back(last->reading.sizes.rss);
    barePss.push_back(lastBare->sizes.pss);
    bareUss.push_back(lastBare->sizes.uss);
    bareRss.push_back(lastBare->sizes.rss);
    listMs.push_back(last->listed.value(1).toLong());
    std::printf("run %d: PSS program %ld KiB, bare %ld KiB; list loaded in %ld ms\n", i + 1,
                pss.back(), barePss.back(), listMs.back());
  }

  const QList<QByteArray>& listed = last->listed;
  const QList<QByteArray>& settled = last->settled;
  std::printf(
      "list of %s rows: median %ld ms from choosing the list type to every row in the "
      "model (min %ld, max %ld)\n",
      listed.value(2).constData(), median(listMs), *std::min_element(listMs.begin(), listMs.end()),
      *std::max_element(listMs.begin(), listMs.end()));
  std::printf(
      "program heap in use (MiB): at the last sign-in (its loads running) %.1f, listed %.1f, "
      "conversation shown and "
      "settled %.1f; free in its arenas %.1f\n",
      listed.value(3).toDouble() / kMiB, listed.value(4).toDouble() / kMiB,
      settled.value(1).toDouble() / kMiB, settled.value(2).toDouble() / kMiB);

  const auto mb = [](long kib) { return double(kib) * 1024 / 1e6; };
  const long programPss = median(pss), bareMedianPss = median(barePss);
  std::printf("median of %d runs, KiB %29s %9s %9s %9s\n", runs, "", "PSS", "USS", "RSS");
  std::printf("%-58s %9ld %9ld %9ld\n",
              qPrintable(QStringLiteral("program: 3 accounts, %1 sessions listed, %2 messages open")
                             .arg(totalSessions)
                             .arg(kMessages)),
              programPss, median(uss), median(rss));
  std::printf("%-58s %9ld %9ld %9ld\n",
              qPrintable(QStringLiteral("bare QListView of %1 names").arg(totalSessions)),
              bareMedianPss, median(bareUss), median(bareRss));
  std::printf("PSS program %.1f MB (highest %.1f), bare %.1f MB, ratio %.2f\n", mb(programPss),
              mb(*std::max_element(pss.begin(), pss.end())), mb(bareMedianPss),
              double(programPss) / double(bareMedianPss));
  std::printf("program at or under 60 MB PSS (60,000,000 bytes): %s\n",
              mb(programPss) <= 60 ? "yes" : "NO");
  std::printf("largest parts of the program's PSS in the last run (KiB, bare beside):\n");
  QMap<QByteArray, long> bareByName;
  for (const auto& [kib, name] : lastBare->mappings) bareByName.insert(name, kib);
  const auto& mappings = last->reading.mappings;
  for (size_t i = 0; i < std::min<size_t>(12, mappings.size()); ++i) {
    const auto& [kib, name] = mappings[i];
    std::printf("  %8ld %8ld  %s\n", kib, bareByName.value(name, 0), name.constData());
  }
  return 0;
}

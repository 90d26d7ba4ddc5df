// Memory of the program with a full working day's data beside a bare Qt list of as many names:
// three fake servers of 3,400 sessions each (10,200 in all), the program signed in to all three,
// every account's sessions listed ("Alle Konten", list type "all") and one conversation of 2,000
// messages open; then a bare QApplication with a QListView of 10,200 names. Reports both PSS
// (/proc/<pid>/smaps_rollup) once shown and settled, the ratio, the 60 MB check, the time to
// load the full list and where the program's memory lies. Run inside a desktop session with a
// keyring: scripts/with-test-session (offscreen), or under Xvfb.
//
//   bench_memory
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
constexpr long kTargetKiB = 60 * 1024;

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

// Proportional set size in KiB, from /proc/<pid>/smaps_rollup.
long pssKiB(qint64 pid) {
  QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.startsWith("Pss:")) return kibOf(line);
  }
  return -1;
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
  long pss = -1;
  std::vector<std::pair<long, QByteArray>> mappings;
};

Reading read(qint64 pid) {
  return {pssKiB(pid), pssByMapping(pid)};
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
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
  std::printf("data: %d servers x %d sessions = %d, conversation of %d messages (%.1f s)\n",
              kServers, kSessionsPerServer, totalSessions, kMessages,
              double(fillTimer.elapsed()) / 1000);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VARNEL_MEMORY_SERVERS"), urls.join(u' '));
  env.insert(QStringLiteral("VARNEL_MEMORY_OPEN"), QString::number(openId));
  env.insert(QStringLiteral("VARNEL_MEMORY_SESSIONS"), QString::number(totalSessions));
  env.insert(QStringLiteral("VARNEL_MEMORY_MESSAGES"), QString::number(kMessages));

  Reading program;
  QByteArray listed;
  {
    QTemporaryDir profile;
    QProcess process;
    QByteArray seen;
    launch(process, QStringLiteral(VARNEL_APP_PROBE), env, profile);
    listed = waitFor(process, "listed", seen);
    const QByteArray settled = listed.isEmpty() ? QByteArray() : waitFor(process, "settled", seen);
    if (!settled.isEmpty()) program = read(process.processId());
    stop(process);
    if (settled.isEmpty()) {
      std::fprintf(stderr, "the program never showed the data\n");
      return 1;
    }
    const QList<QByteArray> heap = settled.split(' ');
    std::printf(
        "program: list of %s rows loaded in %s ms (list type chosen to all rows in the "
        "model); malloc in use %.1f MiB, free in arenas %.1f MiB\n",
        listed.split(' ').value(2).constData(), listed.split(' ').value(1).constData(),
        heap.value(1).toDouble() / 1048576, heap.value(2).toDouble() / 1048576);
  }

  Reading bare;
  {
    QTemporaryDir profile;
    QProcess process;
    QByteArray seen;
    launch(process, QStringLiteral(VARNEL_BARE_PROBE), env, profile);
    const bool shown = !waitFor(process, "shown", seen).isEmpty();
    if (shown) {
      QThread::msleep(3000);
      bare = read(process.processId());
    }
    stop(process);
    if (!shown) {
      std::fprintf(stderr, "the bare list never showed\n");
      return 1;
    }
  }

  std::printf(
      "PSS program (3 accounts, %d sessions listed, %d messages open): %8ld KiB (%.1f MB)\n",
      totalSessions, kMessages, program.pss, double(program.pss) / 1024);
  std::printf("PSS bare QListView of %d names:                              %8ld KiB (%.1f MB)\n",
              totalSessions, bare.pss, double(bare.pss) / 1024);
  std::printf("ratio program / bare: %.2f\n", double(program.pss) / double(bare.pss));
  std::printf("60 MB target (%ld KiB): %s\n", kTargetKiB,
              program.pss <= kTargetKiB ? "met" : "NOT met");
  std::printf("largest parts of the program's PSS (KiB, bare beside):\n");
  QMap<QByteArray, long> bareByName;
  for (const auto& [kib, name] : bare.mappings) bareByName.insert(name, kib);
  for (size_t i = 0; i < std::min<size_t>(12, program.mappings.size()); ++i) {
    const auto& [kib, name] = program.mappings[i];
    std::printf("  %8ld %8ld  %s\n", kib, bareByName.value(name, 0), name.constData());
  }
  return 0;
}

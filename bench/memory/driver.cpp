// Memory of the program with a working day's data beside a bare Qt list of as many names, each a
// separate process: three fake servers of 3,335 sessions each (10,005 in all), the program signed
// in to all three with every account's sessions listed ("Alle Konten", list type "all"), measured
// once settled; then the same program with a conversation of 2,000 messages open as well; and a
// bare QApplication with a QListView of 10,005 names. Program and bare list run by turns; for each
// state the median and the spread (lowest, highest) of its RSS and of its heap and anonymous
// memory (the resident pages of the heap, of the mappings without a file and of the stack), the
// ratios to the bare list, the time to load the full list, and where the program's memory lies. Run
// inside a desktop session with a keyring: scripts/with-test-session (offscreen), or under Xvfb.
//
//   bench_memory [runs=5]
//
// VARNEL_MEMORY_WRAP (optional): a command the program's probe runs under. Under
// "valgrind --tool=massif" the probe writes a detailed heap snapshot at each state into the
// working folder (massif.listed.<pid>, massif.chat.<pid>). VARNEL_MEMORY_PARTS: how many of the
// largest parts of the RSS to list (16).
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
constexpr int kSessionsPerServer = 3335;
constexpr int kFixtureSessions = 6;  // what a fresh fake server already holds
constexpr int kMessages = 2000;
constexpr int kMessageBlock = 100;         // customer and agent take turns in blocks of this many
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

// Starts `program` (under VARNEL_MEMORY_WRAP when `wrapped`) with `env` in a fresh profile.
void launch(QProcess& process, const QString& program, QProcessEnvironment env,
            const QTemporaryDir& profile, bool wrapped) {
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), profile.filePath(QStringLiteral("cache")));
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setStandardErrorFile(QProcess::nullDevice());
  QStringList wrap = QProcess::splitCommand(qEnvironmentVariable("VARNEL_MEMORY_WRAP"));
  if (!wrapped || wrap.isEmpty()) return process.start(program, {});
  const QString first = wrap.takeFirst();
  process.start(first, wrap << program);
}

// Waits for the stdout line starting with `marker` and returns it; empty on time-out, on exit
// or on a "failed" line (reported on stderr). `seen` keeps what was read across calls.
QByteArray waitFor(QProcess& process, const QByteArray& marker, QByteArray& seen,
                   int timeoutMs = 600000) {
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
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished(5000);
  }
}

long kibOf(const QByteArray& line) {
  return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLong();
}

// The RSS of /proc/<pid>/smaps_rollup, in KiB: every resident page, shared ones whole.
long rssOf(qint64 pid) {
  QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.startsWith("Rss:")) return kibOf(line);
  }
  return -1;
}

// RSS per mapped file, mappings without a file summed as "[anon]" (the heap and the main
// stack apart).
QMap<QByteArray, long> rssByMapping(qint64 pid) {
  QFile file(QStringLiteral("/proc/%1/smaps").arg(pid));
  QMap<QByteArray, long> sums;
  if (!file.open(QIODevice::ReadOnly)) return sums;
  QByteArray name;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const qsizetype space = line.indexOf(' ');
    if (space <= 0) continue;
    if (!line.left(space).endsWith(':')) {  // a mapping's header line
      const QList<QByteArray> fields = line.simplified().split(' ');
      name = fields.size() >= 6 ? fields.mid(5).join(' ') : QByteArray("[anon]");
    } else if (line.startsWith("Rss:")) {
      sums[name] += kibOf(line);
    }
  }
  return sums;
}

struct Reading {
  long rss = -1;
  // What the process made itself (KiB): the heap, the mappings malloc makes for large blocks,
  // thread stacks; not the written pages of its libraries.
  long heapAnon = -1;
  QMap<QByteArray, long> mappings;
  size_t heapInUse = 0;  // malloc's own figure, program only
};

Reading read(qint64 pid, const QByteArray& line = {}) {
  Reading reading;
  reading.rss = rssOf(pid);
  reading.mappings = rssByMapping(pid);
  reading.heapAnon = reading.mappings.value("[heap]") + reading.mappings.value("[anon]") +
                     reading.mappings.value("[stack]");
  reading.heapInUse = size_t(line.split(' ').value(1).toULongLong());
  return reading;
}

// One launch of the program: its readings with the list shown, and with the conversation too.
struct ProgramRun {
  Reading listed;
  Reading chat;
  long loadMs = -1;
};

std::optional<ProgramRun> runProgram(const QProcessEnvironment& env) {
  QTemporaryDir profile;
  QProcess process;
  QByteArray seen;
  launch(process, QStringLiteral(VARNEL_APP_PROBE), env, profile, true);
  ProgramRun run;
  std::optional<ProgramRun> out;
  const QByteArray loaded = waitFor(process, "loaded", seen);
  const QByteArray listed = loaded.isEmpty() ? QByteArray() : waitFor(process, "listed", seen);
  if (!listed.isEmpty()) {
    run.loadMs = loaded.split(' ').value(1).toLong();
    run.listed = read(process.processId(), listed);
    process.write("chat\n");
    const QByteArray chat = waitFor(process, "chat", seen);
    if (!chat.isEmpty()) {
      run.chat = read(process.processId(), chat);
      out = run;
    }
  }
  stop(process);
  return out;
}

std::optional<Reading> runBare(const QProcessEnvironment& env) {
  QTemporaryDir profile;
  QProcess process;
  QByteArray seen;
  launch(process, QStringLiteral(VARNEL_BARE_PROBE), env, profile, false);
  const bool shown = !waitFor(process, "shown", seen).isEmpty();
  std::optional<Reading> reading;
  if (shown) {
    QThread::msleep(kSettleMs);  // as long as the program settles after showing
    reading = read(process.processId());
  }
  stop(process);
  return reading;
}

// Median, lowest and highest of a series.
struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread spreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return {};
  return {values[values.size() / 2], values.front(), values.back()};
}

double mb(long kib) {
  return double(kib) * 1024 / 1e6;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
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

  // Program and bare list by turns, so both see the same state of the machine.
  std::vector<double> listedRss, listedAnon, chatRss, chatAnon, bareRss, bareAnon, loadMs;
  std::vector<double> listedHeap, chatHeap;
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
    listedRss.push_back(mb(last->listed.rss));
    listedAnon.push_back(mb(last->listed.heapAnon));
    chatRss.push_back(mb(last->chat.rss));
    chatAnon.push_back(mb(last->chat.heapAnon));
    bareRss.push_back(mb(lastBare->rss));
    bareAnon.push_back(mb(lastBare->heapAnon));
    listedHeap.push_back(double(last->listed.heapInUse) / 1e6);
    chatHeap.push_back(double(last->chat.heapInUse) / 1e6);
    loadMs.push_back(double(last->loadMs));
    std::printf(
        "run %d: RSS listed %.1f, chat %.1f, bare %.1f MB; heap+anon listed %.1f, chat %.1f, "
        "bare %.1f MB; list loaded in %.0f ms\n",
        i + 1, listedRss.back(), chatRss.back(), bareRss.back(), listedAnon.back(), chatAnon.back(),
        bareAnon.back(), loadMs.back());
    std::fflush(stdout);
  }

  const Spread bareR = spreadOf(bareRss), bareA = spreadOf(bareAnon);
  const auto row = [](const char* what, const Spread& s, const Spread* bare) {
    std::printf("  %-44s %7.1f  (%.1f .. %.1f)", what, s.median, s.low, s.high);
    if (bare != nullptr) std::printf("   %5.2f x bare", s.median / bare->median);
    std::printf("\n");
  };
  std::printf("\nmedian (lowest .. highest) of %d runs, MB (10^6 bytes):\n", runs);
  std::printf("RSS\n");
  row(qPrintable(QStringLiteral("program, %1 sessions listed").arg(totalSessions)),
      spreadOf(listedRss), &bareR);
  row(qPrintable(QStringLiteral("program, and a chat of %1 messages open").arg(kMessages)),
      spreadOf(chatRss), &bareR);
  row(qPrintable(QStringLiteral("bare QListView of %1 names").arg(totalSessions)), bareR, nullptr);
  std::printf("heap + anonymous\n");
  row(qPrintable(QStringLiteral("program, %1 sessions listed").arg(totalSessions)),
      spreadOf(listedAnon), &bareA);
  row(qPrintable(QStringLiteral("program, and a chat of %1 messages open").arg(kMessages)),
      spreadOf(chatAnon), &bareA);
  row(qPrintable(QStringLiteral("bare QListView of %1 names").arg(totalSessions)), bareA, nullptr);
  std::printf("malloc's heap in use (program)\n");
  row("listed", spreadOf(listedHeap), nullptr);
  row("chat open", spreadOf(chatHeap), nullptr);
  const Spread load = spreadOf(loadMs);
  std::printf(
      "list of %d rows: %.0f ms (%.0f .. %.0f) from choosing the list type to every row "
      "in the window\n",
      totalSessions, load.median, load.low, load.high);

  std::printf(
      "\nlargest parts of the RSS in the last run, KiB (program listed, chat open, bare):\n");
  const auto& listedMaps = last->listed.mappings;
  std::vector<std::pair<long, QByteArray>> parts;
  for (auto it = last->chat.mappings.constBegin(); it != last->chat.mappings.constEnd(); ++it) {
    parts.emplace_back(it.value(), it.key());
  }
  std::sort(parts.begin(), parts.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0;
       i < std::min<size_t>(qEnvironmentVariableIntValue("VARNEL_MEMORY_PARTS") > 0
                                ? size_t(qEnvironmentVariableIntValue("VARNEL_MEMORY_PARTS"))
                                : 16,
                            parts.size());
       ++i) {
    const auto& [kib, name] = parts[i];
    std::printf("  %8ld %8ld %8ld  %s\n", listedMaps.value(name, 0), kib,
                lastBare->mappings.value(name, 0), name.constData());
  }
  return 0;
}

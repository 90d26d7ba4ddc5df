// Memory of the program beside the bare client (bare_client.h), each a separate process, against
// three fake servers with a working day of sessions: 1,002, 10,005 and 50,004 sessions in all. The
// program signs in to all three and lists every account's sessions ("Alle Konten", list type
// "all"), measured once settled; at 10,005 sessions it opens a conversation of 2,000 messages as
// well. The bare client lists the same servers in a two-line QListView. Program and bare client
// run by turns; for each state the median and the spread (lowest, highest) of its RSS and of its
// heap and anonymous memory (the resident pages of the heap, of the mappings without a file and of
// the stack), the ratios to the bare client, the time to load the full list, and where the
// program's memory lies; then what each listed session costs: the RSS growth from 1,002 to 50,004
// sessions, per session. Run inside a desktop session with a keyring: scripts/with-test-session
// (offscreen), or under Xvfb.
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
constexpr int kFixtureSessions = 6;  // what a fresh fake server already holds
constexpr int kMessages = 2000;
constexpr int kMessageBlock = 100;         // customer and agent take turns in blocks of this many
constexpr unsigned long kSettleMs = 3500;  // the program's probe: 500 ms to show, 3 s to settle

// Fills one server: a working day of closed, active and queued sessions, each with a last
// message; returns the id of an active session.
int64_t fill(const FakeServer& server, int sessions) {
  const int bulk = sessions - kFixtureSessions;
  const int active = bulk * 300 / 3329, queued = bulk * 94 / 3329;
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

std::optional<ProgramRun> runProgram(const QProcessEnvironment& env, bool chat) {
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
    if (!chat) {
      out = run;
    } else {
      process.write("chat\n");
      const QByteArray shown = waitFor(process, "chat", seen);
      if (!shown.isEmpty()) {
        run.chat = read(process.processId(), shown);
        out = run;
      }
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

// What one size brought: the program's and the bare client's readings of every run.
struct SizeRuns {
  int sessions = 0;
  std::vector<ProgramRun> program;
  std::vector<Reading> bare;
};

// Starts three servers with `sessions` sessions in all (with the conversation when `chat`) and
// runs program and bare client by turns; none when a run failed.
std::optional<SizeRuns> runSize(int sessions, bool chat, int runs) {
  std::vector<std::unique_ptr<FakeServer>> servers;
  QStringList urls, tokens;
  int64_t openId = 0;
  QElapsedTimer fillTimer;
  fillTimer.start();
  try {
    for (int i = 0; i < kServers; ++i) {
      servers.push_back(std::make_unique<FakeServer>());
      const int64_t active = fill(*servers.back(), sessions / kServers);
      if (i == 0 && chat) {
        openId = active;
        fillConversation(*servers.back(), openId);
      }
      urls.append(QString::fromStdString(servers.back()->base_url()));
      tokens.append(QString::fromStdString(servers.back()->issue_token("anna")));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake servers: %s\n", e.what());
    return std::nullopt;
  }
  std::printf("\ndata: %d servers x %d sessions = %d%s (%.1f s)\n", kServers, sessions / kServers,
              sessions, chat ? ", one conversation of 2000 messages" : "",
              double(fillTimer.elapsed()) / 1000);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VARNEL_MEMORY_SERVERS"), urls.join(u' '));
  env.insert(QStringLiteral("VARNEL_MEMORY_TOKENS"), tokens.join(u' '));
  env.insert(QStringLiteral("VARNEL_MEMORY_OPEN"), QString::number(openId));
  env.insert(QStringLiteral("VARNEL_MEMORY_SESSIONS"), QString::number(sessions));
  env.insert(QStringLiteral("VARNEL_MEMORY_MESSAGES"), QString::number(chat ? kMessages : 0));

  SizeRuns out;
  out.sessions = sessions;
  for (int i = 0; i < runs; ++i) {
    const std::optional<ProgramRun> program = runProgram(env, chat);
    if (!program) {
      std::fprintf(stderr, "the program never showed the data\n");
      return std::nullopt;
    }
    const std::optional<Reading> bare = runBare(env);
    if (!bare) {
      std::fprintf(stderr, "the bare client never showed the list\n");
      return std::nullopt;
    }
    out.program.push_back(*program);
    out.bare.push_back(*bare);
    std::printf(
        "run %d: RSS listed %.1f%s, bare %.1f MB; heap+anon listed %.1f, bare %.1f MB; "
        "list loaded in %ld ms\n",
        i + 1, mb(program->listed.rss),
        chat ? qPrintable(QStringLiteral(", chat %1").arg(mb(program->chat.rss), 0, 'f', 1)) : "",
        mb(bare->rss), mb(program->listed.heapAnon), mb(bare->heapAnon), program->loadMs);
    std::fflush(stdout);
  }
  return out;
}

void row(const char* what, const Spread& s, const Spread* bare) {
  std::printf("  %-44s %7.1f  (%.1f .. %.1f)", what, s.median, s.low, s.high);
  if (bare != nullptr) std::printf("   %5.2f x bare", s.median / bare->median);
  std::printf("\n");
}

void reportSize(const SizeRuns& size, bool chat) {
  std::vector<double> listedRss, listedAnon, chatRss, chatAnon, bareRss, bareAnon, loadMs;
  std::vector<double> listedHeap, chatHeap;
  for (size_t i = 0; i < size.program.size(); ++i) {
    listedRss.push_back(mb(size.program[i].listed.rss));
    listedAnon.push_back(mb(size.program[i].listed.heapAnon));
    listedHeap.push_back(double(size.program[i].listed.heapInUse) / 1e6);
    loadMs.push_back(double(size.program[i].loadMs));
    if (chat) {
      chatRss.push_back(mb(size.program[i].chat.rss));
      chatAnon.push_back(mb(size.program[i].chat.heapAnon));
      chatHeap.push_back(double(size.program[i].chat.heapInUse) / 1e6);
    }
    bareRss.push_back(mb(size.bare[i].rss));
    bareAnon.push_back(mb(size.bare[i].heapAnon));
  }
  const Spread bareR = spreadOf(bareRss), bareA = spreadOf(bareAnon);
  const QString listed = QStringLiteral("program, %1 sessions listed").arg(size.sessions);
  const QString open = QStringLiteral("program, and a chat of %1 messages open").arg(kMessages);
  const QString bare = QStringLiteral("bare client, %1 sessions listed").arg(size.sessions);
  std::printf("\n%d sessions: median (lowest .. highest) of %zu runs, MB (10^6 bytes):\nRSS\n",
              size.sessions, size.program.size());
  row(qPrintable(listed), spreadOf(listedRss), &bareR);
  if (chat) row(qPrintable(open), spreadOf(chatRss), &bareR);
  row(qPrintable(bare), bareR, nullptr);
  std::printf("heap + anonymous\n");
  row(qPrintable(listed), spreadOf(listedAnon), &bareA);
  if (chat) row(qPrintable(open), spreadOf(chatAnon), &bareA);
  row(qPrintable(bare), bareA, nullptr);
  std::printf("malloc's heap in use (program)\n");
  row("listed", spreadOf(listedHeap), nullptr);
  if (chat) row("chat open", spreadOf(chatHeap), nullptr);
  const Spread load = spreadOf(loadMs);
  std::printf(
      "list of %d rows: %.0f ms (%.0f .. %.0f) from choosing the list type to every row "
      "in the window\n",
      size.sessions, load.median, load.low, load.high);

  std::printf("largest parts of the RSS in the last run, KiB (program listed%s, bare):\n",
              chat ? ", chat open" : "");
  const ProgramRun& last = size.program.back();
  const auto& shown = chat ? last.chat.mappings : last.listed.mappings;
  std::vector<std::pair<long, QByteArray>> parts;
  for (auto it = shown.constBegin(); it != shown.constEnd(); ++it) {
    parts.emplace_back(it.value(), it.key());
  }
  std::sort(parts.begin(), parts.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  const int listedParts = qEnvironmentVariableIntValue("VARNEL_MEMORY_PARTS");
  for (size_t i = 0; i < std::min<size_t>(listedParts > 0 ? size_t(listedParts) : 16, parts.size());
       ++i) {
    const auto& [kib, name] = parts[i];
    std::printf("  %8ld", last.listed.mappings.value(name, 0));
    if (chat) std::printf(" %8ld", kib);
    std::printf(" %8ld  %s\n", size.bare.back().mappings.value(name, 0), name.constData());
  }
}

// KB (10^3 bytes) of RSS per listed session from `small` to `large`, run by run.
std::vector<double> growth(const SizeRuns& small, const SizeRuns& large, bool program) {
  std::vector<double> out;
  const double sessions = large.sessions - small.sessions;
  for (size_t i = 0; i < std::min(small.bare.size(), large.bare.size()); ++i) {
    const long from = program ? small.program[i].listed.rss : small.bare[i].rss;
    const long to = program ? large.program[i].listed.rss : large.bare[i].rss;
    out.push_back(double(to - from) * 1024 / 1000 / sessions);
  }
  return out;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const struct {
    int sessions;
    bool chat;
  } sizes[] = {{1002, false}, {10005, true}, {50004, false}};
  std::vector<SizeRuns> measured;
  for (const auto& size : sizes) {
    std::optional<SizeRuns> runsOfSize = runSize(size.sessions, size.chat, runs);
    if (!runsOfSize) return 1;
    reportSize(*runsOfSize, size.chat);
    measured.push_back(std::move(*runsOfSize));
  }
  const Spread program = spreadOf(growth(measured.front(), measured.back(), true));
  const Spread bare = spreadOf(growth(measured.front(), measured.back(), false));
  std::printf("\nper listed session, RSS growth from %d to %d sessions, KB (10^3 bytes):\n",
              measured.front().sessions, measured.back().sessions);
  std::printf("  program      %.3f  (%.3f .. %.3f)   %.2f x bare\n", program.median, program.low,
              program.high, program.median / bare.median);
  std::printf("  bare client  %.3f  (%.3f .. %.3f)\n", bare.median, bare.low, bare.high);
  return 0;
}

// Session-list loads of the program beside the bare client (bare_client.h), against three fake
// support servers with a working day of sessions each: 10,005 and 50,004 sessions in all. The
// program is a session model over the real core, signed in to the three servers, with its session
// list view shown; the bare client asks the same servers for the same list. Program and bare
// client take turns in one run, which goes first alternating:
//   first list   wall time from asking to every row in the view, a fresh program (model, clients,
//                view) and a fresh bare client each time
//   reload       the main thread's CPU time for one reload in which one session has a new
//                message, from asking to the updated view (the servers' and the pool's work not
//                counted)
// Each case prints the median [first quartile .. third quartile] of the program and of the bare
// client and the ratio of the medians. Run under xvfb-run (or offscreen), cores pinned.
//
//   bench_session_load [rounds=15] [--sizes 10005,50004]
//   bench_session_load --instructions [N]   the main thread's instructions of N reloads of each
//                                           (10,005 sessions), counted by callgrind
#include <valgrind/callgrind.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bare_client.h"
#include "bindings/functions.h"
#include "fakes/model_test_environment.h"
#include "model/core_services.h"
#include "model/model_probe.h"
#include "model/session_model.h"
#include "platform/keychain.h"
#include "testing/fake_server.h"
#include "views/sessions/session_list_view.h"

namespace {

using varnel::app::model::SessionModel;
using varnel::app::model::SessionModelProbe;
using varnel::bench::BareClient;
using varnel::bench::BareServer;
using varnel::testing::FakeServer;

constexpr int kServers = 3;
constexpr int kFixtureSessions = 6;  // what a fresh fake server already holds

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs what the load left for the event loop: the view's layout and paint.
void drain() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// Counts the enclosed main-thread work when run under callgrind (collection is per thread, and
// the pool's threads never switch it on); does nothing otherwise.
class Counted {
 public:
  Counted() { CALLGRIND_TOGGLE_COLLECT; }
  ~Counted() { CALLGRIND_TOGGLE_COLLECT; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
};

// Three servers with `sessions` sessions in all: closed, queued and active ones, each with a
// last message; anna's token for each.
struct Servers {
  std::vector<std::unique_ptr<FakeServer>> servers;
  std::vector<BareServer> bare;
  std::vector<int64_t> someSessions;  // of server 0
  int total = 0;

  explicit Servers(int sessions) : total(sessions) {
    for (int i = 0; i < kServers; ++i) {
      auto server = std::make_unique<FakeServer>();
      const int bulk = sessions / kServers - kFixtureSessions;
      const int queued = bulk / 30, active = bulk / 10;
      for (const auto& [count, status, mine] :
           {std::tuple(bulk - queued - active, "closed", true), std::tuple(queued, "queue", false),
            std::tuple(active, "active", true)}) {
        const nlohmann::json made = server->control_post(
            "/__control/bulk", {{"sessions", count},
                                {"status", status},
                                {"agent_id", mine ? nlohmann::json(1) : nlohmann::json()},
                                {"messages_per_session", 1}});
        if (i != 0) continue;
        for (const auto& id : made.at("session_ids")) someSessions.push_back(id.get<int64_t>());
      }
      bare.push_back({server->base_url(), server->issue_token("anna")});
      servers.push_back(std::move(server));
    }
  }
  // A customer writes into one of server 0's sessions: it moves to the top of the list.
  void newMessage(int round) const {
    servers[0]->control_post("/__control/customer_message",
                             {{"session_id", someSessions[size_t(round) % someSessions.size()]},
                              {"body", "Noch eine Frage, Nummer " + std::to_string(round)}});
  }
};

// The program: a session model over the real core, signed in to the servers with the list type
// "all", and its session list view, shown.
class Program {
 public:
  explicit Program(const Servers& servers) {
    QList<QJsonObject> stored;
    QStringList bases;
    QStringList keys;
    for (const auto& server : servers.bare) {
      bases.append(varnel::app::bindings::normalizeBaseUrl(QString::fromStdString(server.baseUrl)));
      stored.append(varnel::testing::storedAccount(bases.last(), 1, QStringLiteral("anna")));
      keys.append(bases.last() + QStringLiteral("#1"));
    }
    env_.settings.setValue("support.accounts", varnel::testing::storeText(stored, keys.first()));
    varnel::app::model::ModelEnvironment modelEnv = env_.env();
    modelEnv.core = &core_;
    model_ = std::make_unique<SessionModel>(modelEnv);
    SessionModelProbe::persistAccounts(*model_);
    auto& d = SessionModelProbe::d(*model_);
    for (qsizetype i = 0; i < keys.size(); ++i) {
      const QString token = QString::fromStdString(servers.bare[size_t(i)].token);
      env_.keychain.set(token, varnel::app::platform::tokenItemName(keys[i]));
      d.clients.insert(keys[i], core_.makeClientWithToken(bases[i], token));
      d.raiseGeneration(keys[i]);
      d.meByAccount.insert(keys[i], varnel::testing::profile(1, QStringLiteral("anna")));
    }
    d.listType = QStringLiteral("all");
    d.refreshDerived();
    view_ = std::make_unique<varnel::app::views::SessionListView>(*model_);
    view_->resize(360, 700);
    view_->show();
  }
  ~Program() {
    view_.reset();
    model_->shutdown();
    env_.pool->waitForDone();
  }
  // One load: the main thread's CPU seconds and the wall seconds from asking to the view.
  std::pair<double, double> load() {
    bool done = false;
    QElapsedTimer wall;
    wall.start();
    const Counted counted;
    const double start = threadCpuSeconds();
    model_->reloadSessionsAsync(false, [&done] { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    drain();
    return {threadCpuSeconds() - start, double(wall.nsecsElapsed()) / 1e9};
  }
  qsizetype rows() const { return model_->sessions().size(); }

 private:
  varnel::testing::ModelTestEnvironment env_;
  varnel::app::model::BoundCoreServices core_;
  std::unique_ptr<SessionModel> model_;
  std::unique_ptr<varnel::app::views::SessionListView> view_;
};

class Bare {
 public:
  explicit Bare(const Servers& servers) : client_(servers.bare) { client_.view().show(); }
  std::pair<double, double> load() {
    bool done = false;
    QElapsedTimer wall;
    wall.start();
    const Counted counted;
    const double start = threadCpuSeconds();
    client_.load([&done] { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    drain();
    return {threadCpuSeconds() - start, double(wall.nsecsElapsed()) / 1e9};
  }
  qsizetype rows() const { return client_.rows(); }

 private:
  BareClient client_;
};

struct Spread {
  double median = 0, low = 0, high = 0;  // low, high: the quartiles
};

Spread spreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return {};
  const auto at = [&](double q) { return values[size_t(q * double(values.size() - 1) + 0.5)]; };
  return {at(0.5), at(0.25), at(0.75)};
}

void report(const char* what, int sessions, const std::vector<double>& program,
            const std::vector<double>& bare) {
  const Spread p = spreadOf(program), b = spreadOf(bare);
  std::printf(
      "%-12s %6d sessions  program %7.2f ms [%.2f .. %.2f]  bare %7.2f ms [%.2f .. %.2f]  "
      "%.2f x bare\n",
      what, sessions, p.median * 1e3, p.low * 1e3, p.high * 1e3, b.median * 1e3, b.low * 1e3,
      b.high * 1e3, p.median / b.median);
  std::fflush(stdout);
}

void check(qsizetype rows, int total, const char* who) {
  if (rows != total) {
    throw std::runtime_error(std::string(who) + " listed " + std::to_string(rows) + " of " +
                             std::to_string(total));
  }
}

void measure(const Servers& servers, int rounds) {
  {  // Warm up: the core's first call, the servers' caches.
    Program program(servers);
    program.load();
    Bare bare(servers);
    bare.load();
  }
  std::vector<double> programFirst, bareFirst;
  for (int round = 0; round < rounds; ++round) {
    const auto runProgram = [&] {
      Program program(servers);
      programFirst.push_back(program.load().second);
      check(program.rows(), servers.total, "the program");
    };
    const auto runBare = [&] {
      Bare bare(servers);
      bareFirst.push_back(bare.load().second);
      check(bare.rows(), servers.total, "the bare client");
    };
    if (round % 2 == 0) {
      runProgram();
      runBare();
    } else {
      runBare();
      runProgram();
    }
  }
  report("first list", servers.total, programFirst, bareFirst);

  Program program(servers);
  Bare bare(servers);
  program.load();
  bare.load();
  std::vector<double> programReload, bareReload;
  for (int round = 0; round < rounds; ++round) {
    servers.newMessage(round);
    if (round % 2 == 0) {
      programReload.push_back(program.load().first);
      bareReload.push_back(bare.load().first);
    } else {
      bareReload.push_back(bare.load().first);
      programReload.push_back(program.load().first);
    }
    check(program.rows(), servers.total, "the program");
  }
  report("reload (CPU)", servers.total, programReload, bareReload);
}

// Under callgrind: `loads` counted reloads of each, each dumped as its own part.
void countUnderCallgrind(int loads) {
  const Servers servers(10005);
  Program program(servers);
  Bare bare(servers);
  program.load();
  bare.load();
  for (int i = 0; i < loads; ++i) {
    servers.newMessage(i);
    CALLGRIND_ZERO_STATS;
    program.load();
    CALLGRIND_DUMP_STATS_AT("program reload, one new message");
    CALLGRIND_ZERO_STATS;
    bare.load();
    CALLGRIND_DUMP_STATS_AT("bare reload, one new message");
  }
}

// Runs this program under callgrind and prints the instructions of every dumped part.
int countInstructions(const char* self, int loads) {
  QTemporaryDir dir;
  QProcess valgrind;
  valgrind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  valgrind.start(
      QStringLiteral("valgrind"),
      {QStringLiteral("--tool=callgrind"), QStringLiteral("--collect-atstart=no"),
       QStringLiteral("--callgrind-out-file=") + dir.filePath(QStringLiteral("out")),
       QString::fromLocal8Bit(self), QStringLiteral("--instructions"), QString::number(loads)});
  if (!valgrind.waitForFinished(-1) || valgrind.exitCode() != 0) {
    std::fprintf(stderr, "callgrind did not finish\n");
    return 1;
  }
  QMap<QString, QList<qint64>> parts;
  QStringList order;
  for (const QString& name :
       QDir(dir.path()).entryList({QStringLiteral("out.*")}, QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) continue;
    QString part;
    qint64 total = -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.startsWith("desc: Trigger: Client Request: ")) {
        part = QString::fromUtf8(line.mid(31));
      } else if (line.startsWith("summary: ")) {
        total = line.mid(9).trimmed().split(' ').first().toLongLong();
      }
    }
    if (part.isEmpty() || total < 0) continue;
    if (!parts.contains(part)) order.append(part);
    parts[part].append(total);
  }
  std::printf("main-thread instructions per reload of 10,005 sessions (callgrind):\n");
  for (const QString& part : order) {
    QList<qint64> counts = parts.value(part);
    std::sort(counts.begin(), counts.end());
    std::printf("  %-34s median %8.2f M  (min %.2f, max %.2f, %lld loads)\n", qPrintable(part),
                double(counts.at(counts.size() / 2)) / 1e6, double(counts.first()) / 1e6,
                double(counts.last()) / 1e6, static_cast<long long>(counts.size()));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  try {
    if (argc > 1 && qstrcmp(argv[1], "--instructions") == 0) {
      const int loads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
      if (RUNNING_ON_VALGRIND) {
        countUnderCallgrind(loads);
        return 0;
      }
      return countInstructions(argv[0], loads);
    }
    int rounds = 15;
    QList<int> sizes{10005, 50004};
    for (int i = 1; i < argc; ++i) {
      if (qstrcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
        sizes.clear();
        for (const QByteArray& size : QByteArray(argv[++i]).split(',')) sizes.append(size.toInt());
      } else {
        rounds = std::max(1, std::atoi(argv[i]));
      }
    }
    std::printf("%d rounds per case, program and bare client by turns\n", rounds);
    for (const int size : sizes) measure(Servers(size), rounds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

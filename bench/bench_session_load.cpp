// One session-list load of 10,002 sessions (three accounts) through the session model, as the
// main thread does it: each account's answer, the merge (dedupe per server, newest first), the
// notices and the list model's update, with the session list view attached. Beside it the bare
// baseline doing the same work in one pass: the same rows concatenated, sorted newest first and
// put into a plain QAbstractListModel under a QListView. Two cases each: the first list after
// sign-in (into an empty list) and a reload in which one session has a new message (what a live
// event or a poll costs every second). The accounts' calls run on the pool and are not counted.
//
//   bench_session_load                      time: the main thread's CPU time per load
//   bench_session_load --instructions [N]   the main thread's instructions per load, counted by
//                                           callgrind (N loads per case, default 3)
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

#include "fakes/model_test_environment.h"
#include "model/session_rig.h"
#include "views/sessions/session_list_view.h"

namespace {

using varnel::app::bindings::FfiSession;
using varnel::app::bindings::FfiSessionList;
using varnel::testing::SessionRig;

constexpr int kAccounts = 3;
constexpr int kPerAccount = 3334;

const SessionRig::Account kAccountsList[kAccounts] = {
    {QStringLiteral("https://eins.example"), 1, QStringLiteral("Eins")},
    {QStringLiteral("https://zwei.example"), 2, QStringLiteral("Zwei")},
    {QStringLiteral("https://drei.example:8443/support"), 3, QStringLiteral("Drei")}};

// A text as the decoder makes it: an allocation of its own, however often it repeats.
QString own(const char* text) {
  return QString::fromLatin1(text);
}

QString stamp(int minutes) {
  return QStringLiteral("2026-05-%1T%2:%3:00+02:00")
      .arg(1 + minutes / 1440 % 28, 2, 10, QLatin1Char('0'))
      .arg(minutes / 60 % 24, 2, 10, QLatin1Char('0'))
      .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// A working day of one server: closed, active and queued sessions, every one with a last
// message; some share their minute.
FfiSessionList dayOf(int account) {
  FfiSessionList list{{}, 17};
  list.sessions.reserve(kPerAccount);
  for (int i = 0; i < kPerAccount; ++i) {
    FfiSession s{};
    s.id = 1000 + i;
    s.customerName = QStringLiteral("Kundin %1-%2").arg(account).arg(i);
    s.customerEmail = QStringLiteral("kundin%1.%2@example.org").arg(account).arg(i);
    if (i % 3 == 0) s.customerPhone = QStringLiteral("+49 30 %1").arg(1000000 + i);
    s.displayName = QStringLiteral("Kundin %1-%2").arg(account).arg(i);
    s.status = own(i % 10 == 0 ? "queue" : i % 10 < 3 ? "active" : "closed");
    if (i % 10 != 0) {
      s.assignedAgentId = 1;
      s.assignedAgentName = own("Anna Agentin");
    }
    s.departmentId = 1 + i % 4;
    s.lastMessage = QStringLiteral("Guten Tag, ich habe eine Frage zu meiner Bestellung %1").arg(i);
    const int minute = (i * 7919 + account * 131) % 20000 / 2;
    s.lastMessageAt = stamp(minute);
    s.unreadCount = i % 7 == 0 ? 1 : 0;
    s.createdAt = stamp(std::max(0, minute - 30));
    list.sessions.append(s);
  }
  return list;
}

QList<FfiSessionList> day() {
  QList<FfiSessionList> lists;
  for (int a = 0; a < kAccounts; ++a) lists.append(dayOf(a));
  return lists;
}

// The same lists where session `round` of the first account has a new last message, later than
// every other.
QList<FfiSessionList> withNewMessage(QList<FfiSessionList> lists, int round) {
  FfiSession& s = lists[0].sessions[round % kPerAccount];
  s.lastMessageAt = QStringLiteral("2026-06-01T%1:%2:00+02:00")
                        .arg(round / 60 % 24, 2, 10, QLatin1Char('0'))
                        .arg(round % 60, 2, 10, QLatin1Char('0'));
  s.lastMessage = QStringLiteral("Noch eine Frage, Nummer %1").arg(round);
  return lists;
}

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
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

// The program: a session model signed in to three accounts whose fake clients answer at once,
// with the session list view over it.
class ProgramRig {
 public:
  ProgramRig() : rig_({kAccountsList[0], kAccountsList[1], kAccountsList[2]}) {
    rig_.signInAll();
    varnel::app::model::SessionModelProbe::withoutReloadSpacing(*rig_.model);
    view_ = std::make_unique<varnel::app::views::SessionListView>(*rig_.model);
    view_->resize(360, 700);
  }
  void answer(const QList<FfiSessionList>& lists) {
    for (int a = 0; a < kAccounts; ++a)
      rig_.client(kAccountsList[a])->answer("sessionList", lists[a]);
  }
  // One load; the main thread's CPU seconds from asking to the published list.
  double load() {
    bool done = false;
    const Counted counted;
    const double start = threadCpuSeconds();
    rig_.model->reloadSessionsAsync(false, [&done] { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();  // what the load left for the event loop (the view's)
    return threadCpuSeconds() - start;
  }
  qsizetype rows() const { return rig_.model->sessions().size(); }

 private:
  SessionRig rig_;
  std::unique_ptr<varnel::app::views::SessionListView> view_;
};

// The bare baseline's model: the sessions in one list, the name as display text.
class PlainRows final : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || index.row() >= rows_.size()) return {};
    return rows_.at(index.row()).displayName;
  }
  void reset(QList<FfiSession> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }

 private:
  QList<FfiSession> rows_;
};

class BareRig {
 public:
  BareRig() {
    view_.setUniformItemSizes(true);
    view_.setModel(&model_);
    view_.resize(360, 700);
  }
  // The same rows in one pass: concatenated, sorted newest first, into the model.
  double load(const QList<FfiSessionList>& lists) {
    const Counted counted;
    const double start = threadCpuSeconds();
    QList<FfiSession> all;
    for (const auto& list : lists) all.append(list.sessions);
    std::stable_sort(all.begin(), all.end(), [](const FfiSession& a, const FfiSession& b) {
      return a.lastMessageAt.value_or(QString()) > b.lastMessageAt.value_or(QString());
    });
    model_.reset(std::move(all));
    QCoreApplication::processEvents();  // as the program's side
    return threadCpuSeconds() - start;
  }

 private:
  PlainRows model_;
  QListView view_;
};

void BM_ProgramFirstList(benchmark::State& state) {
  const auto lists = day();
  for (auto _ : state) {
    ProgramRig rig;
    rig.answer(lists);
    state.SetIterationTime(rig.load());
    if (rig.rows() != kAccounts * kPerAccount) state.SkipWithError("rows missing");
  }
}
BENCHMARK(BM_ProgramFirstList)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareFirstList(benchmark::State& state) {
  const auto lists = day();
  for (auto _ : state) {
    BareRig rig;
    state.SetIterationTime(rig.load(lists));
  }
}
BENCHMARK(BM_BareFirstList)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ProgramReloadOneNew(benchmark::State& state) {
  const auto lists = day();
  ProgramRig rig;
  rig.answer(lists);
  rig.load();
  int round = 0;
  for (auto _ : state) {
    rig.answer(withNewMessage(lists, round++));
    state.SetIterationTime(rig.load());
  }
}
BENCHMARK(BM_ProgramReloadOneNew)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareReloadOneNew(benchmark::State& state) {
  const auto lists = day();
  BareRig rig;
  rig.load(lists);
  int round = 0;
  for (auto _ : state) {
    const auto next = withNewMessage(lists, round++);
    state.SetIterationTime(rig.load(next));
  }
}
BENCHMARK(BM_BareReloadOneNew)->UseManualTime()->Unit(benchmark::kMillisecond);

// Under callgrind: `loads` counted loads of each case, each dumped as its own part.
void countUnderCallgrind(int loads) {
  const auto lists = day();
  const auto dump = [](const char* name) { CALLGRIND_DUMP_STATS_AT(name); };
  for (int i = 0; i < loads; ++i) {
    {
      ProgramRig rig;
      rig.answer(lists);
      CALLGRIND_ZERO_STATS;
      rig.load();
      dump("program first list");
    }
    {
      BareRig rig;
      CALLGRIND_ZERO_STATS;
      rig.load(lists);
      dump("bare first list");
    }
  }
  ProgramRig program;
  program.answer(lists);
  program.load();
  BareRig bare;
  bare.load(lists);
  for (int i = 0; i < loads; ++i) {
    program.answer(withNewMessage(lists, i));
    CALLGRIND_ZERO_STATS;
    program.load();
    dump("program reload, one new message");
    const auto next = withNewMessage(lists, i);
    CALLGRIND_ZERO_STATS;
    bare.load(next);
    dump("bare reload, one new message");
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
  std::printf("main-thread instructions per load of %d sessions (callgrind):\n",
              kAccounts * kPerAccount);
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
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc > 1 && qstrcmp(argv[1], "--instructions") == 0) {
    const int loads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (RUNNING_ON_VALGRIND) {
      countUnderCallgrind(loads);
      return 0;
    }
    return countInstructions(argv[0], loads);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The whole program for a long stretch: customers write every few seconds, faults come and go,
// and once it has warmed up its memory, threads and open descriptors stay flat. The length is
// VARNEL_SOAK_SECONDS (default 120); the `soak` build target runs it for half an hour.
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <random>

#include "e2e_rig.h"
#include "process_sampler.h"

using namespace varnel::e2e;
using namespace std::chrono_literals;

namespace {

int soakSeconds() {
  bool ok = false;
  const int seconds = qEnvironmentVariableIntValue("VARNEL_SOAK_SECONDS", &ok);
  return ok && seconds > 0 ? seconds : 120;
}

// What may go wrong between two quiet moments; one at a time.
enum class Fault { burst, relayClose, relayDrop, silence, restart, hang };
constexpr Fault kFaults[] = {Fault::burst,   Fault::relayClose, Fault::relayDrop,
                             Fault::silence, Fault::restart,    Fault::hang};

const char* faultName(Fault fault) {
  switch (fault) {
    case Fault::burst:
      return "503 burst";
    case Fault::relayClose:
      return "relay close";
    case Fault::relayDrop:
      return "relay drop";
    case Fault::silence:
      return "relay silence";
    case Fault::restart:
      return "server restart";
    case Fault::hang:
      return "server hang";
  }
  return "?";
}

// Drives one run: customer messages and faults in cycles, a settle and a sample after each.
class Soak {
 public:
  Soak(E2eRig& rig, unsigned seed) : rig_(rig), random_(seed) {}

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // Customers write for a while; a fault (most of the time) begins and ends in the middle.
  void cycle() {
    const bool faulty = pick(0, 2) != 0;
    write(pick(0, 1), Millis(pick(500, 2500)));
    if (!faulty) {
      write(pick(1, 2), Millis(pick(2000, 4000)));
      return;
    }
    const Fault fault = kFaults[pick(0, int(std::size(kFaults)) - 1)];
    const auto undo = begin(fault);
    qInfo("soak: after message %d: %s", injected(), qPrintable(lastFault_));
    ++applied_[int(fault)];
    write(pick(1, 2), Millis(pick(2000, 4000)));
    undo();
    write(pick(0, 1), Millis(pick(1000, 2000)));
  }

  int injected() const { return int(rig_.ledger().size()); }
  int faults() const {
    int total = 0;
    for (const int count : applied_) total += count;
    return total;
  }
  QString faultSummary() const {
    QStringList parts;
    for (const Fault fault : kFaults)
      parts << QStringLiteral("%1 %2").arg(faultName(fault)).arg(applied_[int(fault)]);
    return parts.join(QStringLiteral(", "));
  }

 private:
  void write(int count, Millis window) { rig_.injectRandomly(count, window); }

  int relayServer() { return pick(0, 1) == 0 ? kLive : kTls; }

  // Starts the fault; the returned step ends it.
  std::function<void()> begin(Fault fault) {
    int server = pick(0, kServers - 1);
    if (fault == Fault::relayClose || fault == Fault::relayDrop || fault == Fault::silence)
      server = relayServer();
    lastFault_ = QStringLiteral("%1 on %2").arg(faultName(fault), rig_.slot(server).label);
    varnel::testing::FakeServer& target = rig_.server(server);
    switch (fault) {
      case Fault::burst: {
        const nlohmann::json burst = {{"kind", "status"}, {"status", 503}, {"times", pick(2, 6)}};
        for (const char* action : {"session_list", "poll_messages"})
          target.script_fault(action, burst);
        return [&target] { target.clear_faults(); };
      }
      case Fault::relayClose:
      case Fault::relayDrop:
        target.relay_close(pick(0, 1) == 0 ? 1000 : 1001, fault == Fault::relayDrop);
        return [] {};
      case Fault::silence:
        target.control_post("/__control/relay/silence", {{"silent", true}});
        return [&target] { target.control_post("/__control/relay/silence", {{"silent", false}}); };
      case Fault::restart:
        target.control_post("/__control/restart", {{"down_ms", pick(300, 800)}});
        return [] {};
      case Fault::hang:
        target.control_post("/__control/hang", {{"hang", true}});
        return [&target] { target.control_post("/__control/hang", {{"hang", false}}); };
    }
    return [] {};
  }

  E2eRig& rig_;
  std::mt19937 random_;
  int applied_[std::size(kFaults)] = {};
  QString lastFault_;
};

// How far anonymous PSS may grow from the first sample after the warm-up to the last.
// Anonymous, because the share of library pages in PSS moves whenever another program mapping
// the same libraries starts or ends (ctest runs tests side by side); leaks live in the heap.
// The fixed part is the heap's unevenness between two quiet moments: with glibc's free pages
// handed back before each sample, samples after the warm-up differ by some 100 kB, so 1 MB.
// The part per minute is what the run legitimately keeps: the ledger, the recorded notices, the
// open conversation's messages, well under 1 kB for each of some 23 messages a minute. So the
// half-hour run (20 minutes after the warm-up, some 460 messages) fails on a leak of about
// 3.5 kB per message or more; the two-minute run only on a gross one.
// Under ASan the freed blocks wait in a quarantine (16 MB for this test, see CMakeLists.txt) and
// its allocator returns memory unevenly: samples swing by up to 8 MB, so the fixed part is
// quarantine plus swing; there the run catches gross leaks, and LeakSanitizer the lost blocks.
qint64 pssBoundKb(qint64 postWarmUpMs) {
  const qint64 fixedKb = underAddressSanitizer() ? 24 * 1024 : 1024;
  constexpr qint64 kPerMinuteKb = 32;
  return fixedKb + kPerMinuteKb * postWarmUpMs / 60000;
}

// Threads and descriptors after the warm-up: the most the later half of the samples shows may
// exceed the most of the earlier half only by this much. Pooled threads: each call that waited
// on a hung server holds one until it is answered, and it stays idle for 30 s more. Descriptors:
// the shared connection cache keeps up to 16 idle connections (for about two minutes), and a
// hung server released at once leaves one for each call that waited; plus a relay reconnecting.
// Other threads come only with the program's own parts: none may be added.
constexpr int kPooledThreadSlack = 8;
constexpr int kOtherThreadSlack = 1;
constexpr int kFdSlack = 20;

}  // namespace

class SoakTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void flatUnderLoadAndFaults() {
    const qint64 runMs = qint64(soakSeconds()) * 1000;
    const qint64 warmUpMs = std::max<qint64>(30000, runMs / 3);
    bool seeded = false;
    const unsigned seed = unsigned(qEnvironmentVariableIntValue("VARNEL_SOAK_SEED", &seeded));
    qInfo("soak: %llds, warm-up %llds, seed %u", runMs / 1000, warmUpMs / 1000,
          seeded ? seed : 20261216u);

    E2eRig rig;
    const QString started = rig.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QVERIFY(rig.openConversation(kLive, 104));

    Soak soak(rig, seeded ? seed : 20261216u);
    QList<ProcessSample> samples;
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < runMs) {
      soak.cycle();
      // Sampled at a quiet moment: every fault over, every message where it belongs.
      const QString faults = rig.settle(60000);
      QVERIFY2(faults.isEmpty(),
               qPrintable(QStringLiteral("after %1 s: %2").arg(run.elapsed() / 1000).arg(faults)));
      ProcessSample sample = sampleProcess();
      sample.atMs = run.elapsed();
      sample.injected = soak.injected();
      sample.faults = soak.faults();
      qInfo("soak: %s", qPrintable(describe(sample)));
      samples.append(sample);
    }
    qInfo("soak: %d messages, %d faults (%s)", soak.injected(), soak.faults(),
          qPrintable(soak.faultSummary()));

    const auto firstAfter =
        std::find_if(samples.cbegin(), samples.cend(),
                     [&](const ProcessSample& sample) { return sample.atMs >= warmUpMs; });
    const qsizetype from = firstAfter - samples.cbegin();
    QVERIFY2(samples.size() - from >= 2, "too few samples after the warm-up");
    const ProcessSample& first = samples[from];
    const ProcessSample& last = samples.last();
    QVERIFY2(first.pssAnonKb > 0 && first.threads > 0 && first.fds > 0, "/proc not readable");

    const qint64 growthKb = last.pssAnonKb - first.pssAnonKb;
    const qint64 boundKb = pssBoundKb(last.atMs - first.atMs);
    qInfo(
        "soak: PSS after the warm-up %lld kB -> %lld kB, anonymous %lld kB -> %lld kB "
        "(%+lld kB, bound %lld kB)",
        first.pssKb, last.pssKb, first.pssAnonKb, last.pssAnonKb, growthKb, boundKb);
    QVERIFY2(growthKb < boundKb, "memory grows after the warm-up");

    const qsizetype middle = from + (samples.size() - from) / 2;
    const auto flat = [&](int ProcessSample::*field, int slack, const char* what) {
      const int earlier = windowMax(samples, from, middle, field);
      const int later = windowMax(samples, middle, samples.size(), field);
      qInfo("soak: %s, most after the warm-up: %d, later: %d", what, earlier, later);
      return later <= earlier + slack;
    };
    QVERIFY2(flat(&ProcessSample::pooledThreads, kPooledThreadSlack, "pooled threads"),
             "pooled threads grow");
    QVERIFY2(flat(&ProcessSample::otherThreads, kOtherThreadSlack, "other threads"),
             "threads grow");
    QVERIFY2(flat(&ProcessSample::fds, kFdSlack, "open descriptors"), "descriptors grow");
  }
};

int main(int argc, char** argv) {
  // The run outlasts QTest's default watchdog of five minutes per test function.
  qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((qint64(soakSeconds()) + 900) * 1000));
  QApplication app(argc, argv);
  SoakTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_soak.moc"

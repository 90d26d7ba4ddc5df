// A burst of live events while the agent works, against three servers with 2,000 sessions each
// (one session's last message 3 MB long): the list and statistics reloads of the relay's own
// account coalesce, the other accounts are not asked, the agent's reply passes them, and what the
// customers wrote still arrives. The figures go to the log.
#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <optional>

#include "e2e_rig.h"
#include "model/session_model.h"
#include "model/session_model_p.h"
#include "model_probe.h"
#include "process_sampler.h"

using namespace varnel::e2e;
using varnel::app::model::SessionModelProbe;
using namespace std::chrono_literals;

namespace {

constexpr int kBurst = 300;
constexpr int kSessions = 2000;

double now() {
  return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// When the server received its session_list requests for that list type. Statistics come from
// the "all" list: with the agent's own list ("mine") shown, the two are told apart.
QList<double> arrivals(E2eRig& rig, int server, const char* listType) {
  const std::string query = std::string("list_type=") + listType;
  QList<double> times;
  for (const auto& request : rig.server(server).requests_for("session_list")) {
    if (request.target.find(query) != std::string::npos) times.append(request.time);
  }
  return times;
}

// The requests after the first `from`: none closer to the one before than the spacing of
// background reloads (a second; the server's clock may add a little jitter), and at most `most`.
QString burstRequests(const QList<double>& times, qsizetype from, const char* what,
                      qsizetype most) {
  const QList<double> burst = times.mid(from);
  for (qsizetype i = 1; i < burst.size(); ++i) {
    if (burst[i] - burst[i - 1] < 0.9) {
      return QStringLiteral("%1 requests %2 ms apart")
          .arg(what)
          .arg((burst[i] - burst[i - 1]) * 1000);
    }
  }
  if (burst.size() > most) {
    return QStringLiteral("%1 %2 requests, at most %3").arg(burst.size()).arg(what).arg(most);
  }
  return {};
}

// When the model took the burst's events: samples the loads it asked for, every few
// milliseconds while the event loop runs.
class LoadsAsked final : public QObject {
 public:
  LoadsAsked(const quint64& count, QObject* parent) : QObject(parent), count_(count) {
    clock_.start();
    connect(&timer_, &QTimer::timeout, this, [this] { sample(); });
    timer_.start(5);
    sample();
  }
  // The longest the loads asked for since the start could have been apart: from the sample
  // before the first one seen to the sample that saw the last one. Zero without any.
  Millis span() const {
    if (!first_) return Millis(0);
    return Millis(last_ - *first_);
  }
  qsizetype asked() const { return qsizetype(seen_ - start_); }

 private:
  void sample() {
    const qint64 now = clock_.elapsed();
    if (!started_) {
      started_ = true;
      start_ = seen_ = count_;
    } else if (count_ != seen_) {
      if (!first_) first_ = before_;
      seen_ = count_;
      last_ = now;
    }
    before_ = now;
  }

  const quint64& count_;
  QElapsedTimer clock_;
  QTimer timer_;
  bool started_ = false;
  quint64 start_ = 0;
  quint64 seen_ = 0;
  qint64 before_ = 0;
  std::optional<qint64> first_;
  qint64 last_ = 0;
};

// Calls of one account through its gate while its loads were asked for over `span`: the first
// starts at once, each later one a spacing after the one before, and the last was asked for
// after the one before it started. So (calls - 2) spacings fit into the span.
qsizetype mostCalls(Millis span) {
  return qsizetype(span / varnel::app::model::kReloadSpacing) + 2;
}

// When the server received the reply with `text`, or none yet.
std::optional<double> arrival(E2eRig& rig, int server, const QString& text) {
  for (const auto& request : rig.server(server).requests_for("send_agent_message")) {
    if (request.json_body().value("body", std::string()) == text.toStdString()) {
      return request.time;
    }
  }
  return std::nullopt;
}

// Types a reply into the open conversation of the live server and waits until it arrives;
// seconds from Return to the server, or a negative number when it never came.
double replyLatency(E2eRig& rig, const QString& text) {
  const double sent = now();
  if (!rig.typeAndSend(text)) return -1;
  std::optional<double> got;
  rig.waitFor([&] { return (got = arrival(rig, kLive, text)).has_value(); }, 20000);
  return got ? *got - sent : -1;
}

// Whether no list or statistics call of any account is in flight.
bool quiet(E2eRig& rig) {
  const auto& d = SessionModelProbe::d(rig.model());
  return d.listGate.idle() && d.statsGate.idle();
}

// Event frames the server's relay has sent so far.
int relaySent(E2eRig& rig, int server) {
  const nlohmann::json log = rig.server(server).relay_log();
  int sent = 0;
  for (const auto& entry : log["log"]) sent += entry["kind"] == "sent";
  return sent;
}

}  // namespace

class BurstTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void burst_data() {
    QTest::addColumn<QString>("topic");
    QTest::newRow("queued") << "support:queued";
    QTest::newRow("assigned") << "support:assigned";
    QTest::newRow("closed") << "support:closed";
    QTest::newRow("messages for a chat not open") << "support:message";
  }
  void burst() {
    QFETCH(QString, topic);
    E2eRig rig;
    for (int server = 0; server < kServers; ++server) {
      rig.server(server).control_post(
          "/__control/bulk", {{"sessions", kSessions}, {"status", "active"}, {"agent_id", 1}});
    }
    rig.server(kLive).control_post(
        "/__control/customer_message",
        {{"session_id", 105}, {"body", std::string(3 * 1024 * 1024, 'x')}});
    const QString started = rig.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QVERIFY(rig.openConversation(kLive, 104));
    rig.model().selectTab(QStringLiteral("mine"));
    // Polling pauses: only the burst reloads the list while the requests are counted.
    rig.setForeground(false);
    QVERIFY(rig.waitFor([&] { return quiet(rig); }, 20000));

    const double free = replyLatency(rig, QStringLiteral("Antwort ohne Ansturm"));
    QVERIFY(free >= 0);
    QVERIFY(rig.waitFor([&] { return quiet(rig); }, 20000));
    qsizetype lists[kServers];
    qsizetype stats[kServers];
    for (int server = 0; server < kServers; ++server) {
      lists[server] = arrivals(rig, server, "mine").size();
      stats[server] = arrivals(rig, server, "all").size();
    }
    // A second on: the burst's first reload starts at once.
    rig.pump(1100);
    const int sentBefore = relaySent(rig, kLive);
    const ProcessSample before = sampleProcess();
    const auto& d = SessionModelProbe::d(rig.model());
    const LoadsAsked listLoads(d.listLoadsAsked, &rig.model());
    const LoadsAsked statsLoads(d.statsLoadsAsked, &rig.model());

    // A message of another session announced over and over, or a session event.
    nlohmann::json data = {{"session_id", 103}, {"agent_id", 1}};
    if (topic == QStringLiteral("support:message")) {
      data = {{"session_id", 103}, {"message", rig.inject(kLive, 103).record}};
    }
    rig.server(kLive).control_post("/__control/event", {{"topic", topic.toStdString()},
                                                        {"data", data},
                                                        {"count", kBurst},
                                                        {"interval_ms", 2},
                                                        {"background", true}});
    rig.pump(300);
    const double during = replyLatency(rig, QStringLiteral("Antwort im Ansturm"));
    QVERIFY(during >= 0);
    const bool burstSent =
        rig.waitFor([&] { return relaySent(rig, kLive) - sentBefore >= kBurst; }, 20000);
    QVERIFY2(
        burstSent,
        qPrintable(
            QStringLiteral("%1 of %2 sent").arg(relaySent(rig, kLive) - sentBefore).arg(kBurst)));
    // Quiet for half a second: every event of the burst has been handled.
    QElapsedTimer calm;
    calm.start();
    QVERIFY(rig.waitFor(
        [&] {
          if (!quiet(rig)) calm.restart();
          return calm.elapsed() > 500;
        },
        30000));
    const ProcessSample after = sampleProcess();

    // A few calls of the live account, bounded by how long its events kept coming in (however
    // slowly the build handles them); none of the other accounts, whose relays sent nothing.
    QVERIFY(listLoads.asked() > 0);
    QStringList figures;
    for (int server = 0; server < kServers; ++server) {
      const QList<double> listTimes = arrivals(rig, server, "mine");
      const QList<double> statsTimes = arrivals(rig, server, "all");
      figures << QStringLiteral("%1: %2 list and %3 statistics requests")
                     .arg(rig.slot(server).label)
                     .arg(listTimes.size() - lists[server])
                     .arg(statsTimes.size() - stats[server]);
      const bool live = server == kLive;
      for (const QString& fault :
           {burstRequests(listTimes, lists[server], "list", live ? mostCalls(listLoads.span()) : 0),
            burstRequests(statsTimes, stats[server], "statistics",
                          live ? mostCalls(statsLoads.span()) : 0)}) {
        QVERIFY2(fault.isEmpty(),
                 qPrintable(rig.slot(server).label + QStringLiteral(": ") + fault));
      }
    }
    figures << QStringLiteral("events taken over %1 ms").arg(listLoads.span().count());
    qInfo("%d %s events: %s; reply %.0f ms to the server (free: %.0f ms); Pss_Anon %+lld kB",
          kBurst, qPrintable(topic), qPrintable(figures.join(QStringLiteral("; "))), during * 1000,
          free * 1000, after.pssAnonKb - before.pssAnonKb);
    QVERIFY2(during <= free + 1.0,
             qPrintable(QStringLiteral("reply took %1 s, free %2 s").arg(during).arg(free)));

    rig.setForeground(true);
    rig.model().selectTab(QStringLiteral("all"));
    const QString faults = rig.settle();
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
    for (const QString& reply :
         {QStringLiteral("Antwort ohne Ansturm"), QStringLiteral("Antwort im Ansturm")}) {
      int seen = 0;
      for (const auto& message : rig.model().messages()) seen += message.body == reply;
      QCOMPARE(seen, 1);
    }
  }
};

QTEST_MAIN(BurstTest)
#include "tst_e2e_burst.moc"

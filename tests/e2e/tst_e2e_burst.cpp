// A burst of live events while the agent works, against three servers with 2,000 sessions each
// (one session's last message 3 MB long): the list and statistics reloads coalesce, the agent's
// reply passes them, and what the customers wrote still arrives. The figures go to the log.
#include <QDateTime>
#include <QTest>

#include "e2e_rig.h"
#include "model/session_model.h"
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

// The requests after the first `from`: how many, and none closer to the one before than the
// spacing of background reloads (a second; the server's clock may add a little jitter).
QString burstRequests(const QList<double>& times, qsizetype from, const char* what, int most) {
  const QList<double> burst = times.mid(from);
  for (qsizetype i = 1; i < burst.size(); ++i) {
    if (burst[i] - burst[i - 1] < 0.9) {
      return QStringLiteral("%1 requests %2 ms apart")
          .arg(what)
          .arg((burst[i] - burst[i - 1]) * 1000);
    }
  }
  if (most > 0 && burst.size() > most) {
    return QStringLiteral("%1 %2 requests").arg(burst.size()).arg(what);
  }
  return {};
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

    // A few of each per account, not one per event: two where the program keeps up with the
    // burst (the figures in the log), one or two more where a loaded machine stretches it past
    // the reloads' one-second spacing. The gate's exact rule (one in flight, one pending) is
    // checked with an injected clock in the model's tests. Under AddressSanitizer the program
    // handles the events more slowly than they come: there only their spacing is checked.
    const int most = underAddressSanitizer() ? 0 : 4;
    QStringList figures;
    for (int server = 0; server < kServers; ++server) {
      const QList<double> listTimes = arrivals(rig, server, "mine");
      const QList<double> statsTimes = arrivals(rig, server, "all");
      figures << QStringLiteral("%1: %2 list and %3 statistics requests")
                     .arg(rig.slot(server).label)
                     .arg(listTimes.size() - lists[server])
                     .arg(statsTimes.size() - stats[server]);
      for (const QString& fault : {burstRequests(listTimes, lists[server], "list", most),
                                   burstRequests(statsTimes, stats[server], "statistics", most)}) {
        QVERIFY2(fault.isEmpty(),
                 qPrintable(rig.slot(server).label + QStringLiteral(": ") + fault));
      }
    }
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

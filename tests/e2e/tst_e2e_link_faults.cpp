// The program's live links and the network under faults: relays closing, dropping, refusing and
// stalling, an outage whose catch-up meets a refused poll, a burst of events, the network gone
// and back, a suspend (clock jumps, a link gone silent). Customers write throughout; nothing may
// be lost.
#include <QTest>
#include <QTimer>

#include "fault_rows.h"
#include "model/session_model.h"
#include "views/shell/main_window.h"
#include "views/shell/offline_banner.h"
#include "views/shell/shell.h"

using namespace varnel::e2e;
using varnel::app::views::OfflineBanner;
using namespace std::chrono_literals;

namespace {

// Applies `fault` to the relays of the live and the TLS server, then ends their current sockets
// (dropped or closed) so that the next connection meets it.
std::function<void(E2eRig&)> relays(nlohmann::json fault, bool drop) {
  return [=](E2eRig& rig) {
    for (int server : {kLive, kTls}) {
      if (!fault.is_null()) rig.server(server).relay_fault(fault);
      rig.server(server).relay_close(1000, drop);
    }
  };
}

// Both relays refuse every connection for the first two seconds of the window while customers
// write, into the open conversation too; the first conversation poll of the open server's
// catch-up then meets `pollFault`.
std::function<void(E2eRig&)> outageThenFailedPoll(int openServer, nlohmann::json pollFault) {
  return [=](E2eRig& rig) {
    rig.server(openServer).script_fault("poll_messages", pollFault);
    relays({{"kind", "refuse"}, {"status", 503}, {"times", -1}}, true)(rig);
    for (int i = 0; i < 2; ++i) rig.inject(openServer, 104);
    QTimer::singleShot(2000, [&rig] {
      for (int server : {kLive, kTls}) rig.server(server).control_delete("/__control/relay/faults");
    });
  };
}

// The catch-up's poll met the fault.
std::function<QString(E2eRig&)> pollRefused(int openServer) {
  return [=](E2eRig& rig) -> QString {
    const bool met = rig.waitFor(
        [&] { return rig.server(openServer).control_get("/__control/faults")["faults"].empty(); },
        15000);
    return met ? QString() : QStringLiteral("no catch-up poll met the fault");
  };
}

bool bannerShown(E2eRig& rig) {
  const auto* banner = rig.shell().mainWindow().findChild<OfflineBanner*>();
  return banner != nullptr && banner->isVisible();
}

const FaultRow kRows[] = {
    {.name = "relay closes",
     .begin = relays({{"kind", "close_after"}, {"frames", 2}, {"code", 1001}}, false)},
    {.name = "relay drops without a close frame",
     .openServer = kTls,
     .begin = relays({{"kind", "drop_after"}, {"frames", 1}}, true)},
    {.name = "relay refuses the upgrade",
     .begin = relays({{"kind", "refuse"}, {"status", 503}, {"times", 3}}, true)},
    {.name = "relay stalls the handshake",
     .openServer = kTls,
     .begin = relays({{"kind", "stall"}, {"seconds", 5}, {"times", 1}}, true)},
    {.name = "relay down, the catch-up's first poll rate-limited",
     .begin = outageThenFailedPoll(
         kLive, {{"kind", "status"}, {"status", 429}, {"retry_after", "2"}, {"times", 1}}),
     .end = pollRefused(kLive)},
    {.name = "relay down, the catch-up's first poll failing past the retries",
     .openServer = kTls,
     .begin = outageThenFailedPoll(kTls, {{"kind", "status"}, {"status", 503}, {"times", 4}}),
     .end = pollRefused(kTls)},
    {.name = "a burst of 300 events on each relay",
     .begin =
         [](E2eRig& rig) {
           for (int server : {kLive, kTls}) {
             rig.server(server).control_post("/__control/event", {{"topic", "support:queued"},
                                                                  {"data", {{"session_id", 102}}},
                                                                  {"count", 300},
                                                                  {"interval_ms", 3},
                                                                  {"background", true}});
           }
         }},
    {.name = "network gone and back",
     .openServer = kPolled,
     .begin =
         [](E2eRig& rig) {
           Q_EMIT rig.network().changed(false);
           forEachServer(rig, [](varnel::testing::FakeServer& server) {
             server.control_post("/__control/hang", {{"hang", true}});
           });
         },
     .end = [](E2eRig& rig) -> QString {
       if (!bannerShown(rig)) return QStringLiteral("no offline banner while offline");
       forEachServer(rig, [](varnel::testing::FakeServer& server) {
         server.control_post("/__control/hang", {{"hang", false}});
       });
       Q_EMIT rig.network().changed(true);
       if (!rig.waitFor([&] { return !bannerShown(rig); }, 5000)) {
         return QStringLiteral("the offline banner stayed");
       }
       return {};
     }},
    {.name = "suspend: clock jumps, links gone silent",
     .begin =
         [](E2eRig& rig) {
           rig.clock().jump(1h);
           for (int server : {kLive, kTls}) {
             rig.server(server).control_post("/__control/relay/silence", {{"silent", true}});
           }
           QTimer::singleShot(2000, [&rig] { rig.clock().jump(-1h); });
         },
     .end = [](E2eRig& rig) -> QString {
       // Each silent link was given up and a new one opened.
       for (int server : {kLive, kTls}) {
         const auto reopened = [&] {
           const nlohmann::json log = rig.server(server).relay_log();
           int opened = 0;
           for (const auto& entry : log["log"]) opened += entry["kind"] == "open";
           return opened >= 2;
         };
         if (!rig.waitFor(reopened, 15000)) {
           return QStringLiteral("%1: no new relay connection").arg(rig.slot(server).label);
         }
       }
       return {};
     }},
};

}  // namespace

class LinkFaultsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void matrix_data() { addFaultRows(kRows); }
  void matrix() { VARNEL_RUN_FAULT_ROW(kRows); }
};

QTEST_MAIN(LinkFaultsTest)
#include "tst_e2e_link_faults.moc"

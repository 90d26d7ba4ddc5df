// The program against three servers while they answer badly: error bursts, rate limits, a
// restart, a revoked token, slow answers. Customers write throughout; nothing may be lost.
#include <QTest>
#include <QTimer>

#include "fault_rows.h"
#include "model/session_model.h"
#include "views/shell/shell.h"

using namespace varnel::e2e;
using namespace std::chrono_literals;

namespace {

// `status` answers `times` times on the list, poll and conversation calls of every server.
std::function<void(E2eRig&)> burst(int status, int times, std::optional<int> retryAfter = {}) {
  return [=](E2eRig& rig) {
    forEachServer(rig, [&](varnel::testing::FakeServer& server) {
      for (const char* action : {"session_list", "poll_messages", "get_session"}) {
        nlohmann::json fault = {{"kind", "status"}, {"status", status}, {"times", times}};
        if (retryAfter) fault["retry_after"] = std::to_string(*retryAfter);
        server.script_fault(action, fault);
      }
    });
  };
}

QString clearFaults(E2eRig& rig) {
  forEachServer(rig, [](varnel::testing::FakeServer& server) { server.clear_faults(); });
  return {};
}

const FaultRow kRows[] = {
    {.name = "5xx bursts on list, poll and conversation",
     .openServer = kPolled,
     .begin = burst(503, 6),
     .end = clearFaults},
    {.name = "429 with Retry-After",
     .openServer = kPolled,
     .begin = burst(429, 4, 2),
     .end = clearFaults},
    {.name = "servers restarted with their data",
     .openServer = kLive,
     .begin =
         [](E2eRig& rig) {
           QTimer::singleShot(1000, [&rig] {
             forEachServer(rig, [](varnel::testing::FakeServer& server) {
               server.control_post("/__control/restart", {{"down_ms", 500}});
             });
           });
         }},
    {.name = "token revoked on one server",
     .openServer = kLive,
     .begin =
         [](E2eRig& rig) {
           rig.server(kLive).control_post("/__control/revoke", {{"login", "anna"}});
           rig.forgetServer(kLive);
           // The next call of that account is refused: the agent answers in its conversation.
           rig.typeAndSend(QStringLiteral("Antwort nach dem Widerruf"));
         },
     .end = [](E2eRig& rig) -> QString {
       const bool out = rig.waitFor(
           [&] {
             return !rig.model().linkStates().contains(rig.slot(kLive).key) &&
                    !rig.keychain().get(varnel::app::platform::tokenItemName(rig.slot(kLive).key));
           },
           20000);
       return out ? QString() : QStringLiteral("the refused account kept its link or token");
     },
     .servers = {kPolled, kTls},
     .signedOut = kLive},
};

}  // namespace

class ServerFaultsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void matrix_data() { addFaultRows(kRows); }
  void matrix() { VARNEL_RUN_FAULT_ROW(kRows); }

  // Every answer seconds late while the agent types and sends: each reply once, the draft empty
  // after each Return, customers' messages all there.
  void slowServerWhileTheAgentWrites() {
    E2eRig rig;
    const QString started = rig.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QVERIFY(rig.openConversation(kTls, 104));
    forEachServer(rig, [](varnel::testing::FakeServer& server) {
      server.script_fault("*", {{"kind", "delay"}, {"delay_ms", 2500}, {"times", -1}});
    });
    const QStringList replies = {QStringLiteral("Einen Moment bitte"),
                                 QStringLiteral("Ich sehe nach"), QStringLiteral("Erledigt")};
    for (const QString& reply : replies) {
      QVERIFY(rig.typeAndSend(reply));
      rig.injectRandomly(2, 1500ms);
    }
    clearFaults(rig);
    const QString faults = rig.settle();
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
    QVERIFY(rig.waitFor(
        [&] {
          for (const QString& reply : replies) {
            int count = 0;
            for (const auto& message : rig.model().messages()) count += message.body == reply;
            if (count != 1) return false;
          }
          return true;
        },
        20000));
  }
};

QTEST_MAIN(ServerFaultsTest)
#include "tst_e2e_server_faults.moc"

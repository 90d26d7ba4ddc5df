// The customer's details through a long stretch of work, against the live, the polled and the TLS
// server: customers write, the agent opens chats from the list, replies, hands chats over and
// reloads the list while live events come; now and then a chat's first fetch is refused, or the
// open chat's row is clicked again while its fetch is refused. Every chat opened shows its
// customer's e-mail in the header once the server gave it and keeps it; at the end a chat whose
// fetch is refused shows it in the context panel asked for right after.
#include <QTest>
#include <QToolButton>
#include <random>

#include "e2e_rig.h"
#include "model/session_model.h"
#include "views/common/elided_label.h"
#include "views/conversation/conversation_header.h"
#include "views/conversation/conversation_view.h"
#include "views/kb/context_panel.h"
#include "views/sessions/session_list_view.h"
#include "views/shell/main_window.h"
#include "views/shell/shell.h"

using namespace varnel::e2e;
using varnel::app::views::ContextPanel;
using varnel::app::views::ConversationView;
using varnel::app::views::SessionListView;

namespace {

// Sessions each server has from the start.
constexpr int64_t kSessions[] = {101, 102, 103, 104, 105};

// Session `sessionId` as the server keeps it now.
nlohmann::json sessionOn(E2eRig& rig, int server, int64_t sessionId) {
  const nlohmann::json state = rig.server(server).state();
  for (const auto& s : state.at("sessions")) {
    if (s.at("id") == sessionId) return s;
  }
  return nlohmann::json::object();
}

QString emailOn(E2eRig& rig, int server, int64_t sessionId) {
  const nlohmann::json s = sessionOn(rig, server, sessionId);
  if (!s.contains("customer_email") || !s.at("customer_email").is_string()) return {};
  return QString::fromStdString(s.at("customer_email").get<std::string>());
}

// The agent at work; each step is one thing an agent does, or one thing that happens to them.
class Agent {
 public:
  explicit Agent(E2eRig& rig) : rig_(rig), random_(4711) {}

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // Clicks the listed row of (server, id) in the session list; false when it is not listed.
  bool clickRow(int server, int64_t sessionId) {
    auto* list = rig_.shell().mainWindow().findChild<SessionListView*>();
    if (list == nullptr) return false;
    QAbstractItemModel* rows = list->list()->model();
    for (int row = 0; row < rows->rowCount(); ++row) {
      const auto record =
          rows->index(row, 0)
              .data(varnel::app::model::RecordListModel<varnel::app::model::SessionRow>::RecordRole)
              .value<varnel::app::model::SessionRow>();
      if (record.accountKey != rig_.slot(server).key || record.session.id != sessionId) continue;
      const QModelIndex index = rows->index(row, 0);
      list->list()->scrollTo(index);
      QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {},
                        list->list()->visualRect(index).center());
      return true;
    }
    return false;
  }

  ConversationView* conversation() const {
    return rig_.shell().mainWindow().findChild<ConversationView*>();
  }

  // What the header shows as the customer's e-mail; empty while it shows none.
  QString headerEmail() const {
    const ConversationView* view = conversation();
    if (view == nullptr || view->header()->emailLabel()->isHidden()) return {};
    return view->header()->emailLabel()->fullText();
  }

  // The next get_session of that server is refused.
  void refuseNextFetch(int server) {
    rig_.server(server).script_fault("get_session",
                                     {{"kind", "status"}, {"status", 429}, {"times", 1}});
  }

  // Waits for the refused fetch's error and dismisses it.
  void dismissRefusal() {
    rig_.waitFor([&] { return rig_.model().errorMessage().has_value(); }, 5000);
    rig_.model().clearError();
  }

  // Opens a chat from the list; with `failing`, its first fetch is refused. Empty when the
  // header shows the customer's e-mail in time, else what went wrong.
  QString open(int server, int64_t sessionId, bool failing) {
    const QString email = emailOn(rig_, server, sessionId);
    if (failing) refuseNextFetch(server);
    if (!clickRow(server, sessionId)) {
      return QStringLiteral("%1 of %2 not listed").arg(sessionId).arg(rig_.slot(server).label);
    }
    const auto selected = [&] {
      const auto& open = rig_.model().selected();
      return open && open->id == sessionId &&
             rig_.model().selectedAccountKey() == rig_.slot(server).key;
    };
    if (!selected()) return QStringLiteral("the click did not open %1").arg(sessionId);
    if (failing) {
      dismissRefusal();
      // A customer's message on a live server, or the polled account's next poll (due at once
      // while the clock hurries), brings the record.
      if (server != kPolled) rig_.inject(server, sessionId);
      rig_.hurry(server == kPolled);
    }
    const bool shown = rig_.waitFor([&] { return selected() && headerEmail() == email; }, 15000);
    rig_.hurry(false);
    if (!shown) {
      return QStringLiteral("%1 of %2%3: the header shows \"%4\", not \"%5\"")
          .arg(sessionId)
          .arg(rig_.slot(server).label,
               failing ? QStringLiteral(" (first fetch refused)") : QString(), headerEmail(),
               email);
    }
    open_ = {server, sessionId};
    return {};
  }

  // Clicks the open chat's row again while its fetch is refused: the header keeps the e-mail.
  QString openAgain() {
    const QString email = headerEmail();
    refuseNextFetch(open_.first);
    if (!clickRow(open_.first, open_.second)) return QStringLiteral("the open chat is not listed");
    const QString atOnce = headerEmail();
    dismissRefusal();
    if (atOnce != email || headerEmail() != email) {
      return QStringLiteral("%1 opened again: the header shows \"%2\", then \"%3\", not \"%4\"")
          .arg(open_.second)
          .arg(atOnce, headerEmail(), email);
    }
    return {};
  }

  // Hands the open chat to whichever of bernd and clara does not have it.
  void handOver() {
    const nlohmann::json s = sessionOn(rig_, open_.first, open_.second);
    if (s.value("status", "closed") == "closed") return;
    const bool bernd = s.at("assigned_agent_id").is_number() && s.at("assigned_agent_id") == 2;
    rig_.model().transfer(open_.second, bernd ? 3 : 2);
  }

  // One round: customers write and live events come; the agent opens a chat (its first fetch
  // refused every fourth round; every fourth the open one again, refused), then answers it,
  // hands it over or reloads the list. Empty, or what went wrong.
  QString round(int number) {
    rig_.injectRandomly(pick(1, 2), Millis(pick(50, 200)));
    if (pick(0, 2) == 0) {
      rig_.server(kLive).push_event("support:queued", {{"session_id", 102}});
      rig_.server(kTls).push_event("support:queued", {{"session_id", 103}});
    }
    const QString opened =
        number % 4 == 3 ? openAgain()
                        : open(pick(0, kServers - 1),
                               kSessions[pick(0, int(std::size(kSessions)) - 1)], number % 4 == 1);
    if (!opened.isEmpty()) return opened;
    switch (pick(0, 3)) {
      case 0:
        if (!rig_.typeAndSend(QStringLiteral("Antwort %1").arg(number)))
          return QStringLiteral("the reply was not taken");
        break;
      case 1:
        handOver();
        break;
      case 2:
        rig_.model().reloadSessions(false);
        break;
      default:
        break;
    }
    rig_.pump(pick(20, 100));
    return {};
  }

 private:
  E2eRig& rig_;
  std::mt19937 random_;
  std::pair<int, int64_t> open_;  // the chat opened last: (server, session id)
};

}  // namespace

class CustomerRecordTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void theEmailStaysThroughALongRun() {
    E2eRig rig;
    const QString started = rig.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    Agent agent(rig);
    for (int number = 0; number < 28; ++number) {
      const QString failed = agent.round(number);
      QVERIFY2(failed.isEmpty(),
               qPrintable(QStringLiteral("round %1: %2").arg(number).arg(failed)));
    }

    // Long after the start: a chat opened from the list while its fetch is refused, then its
    // context panel, which asks for the record again.
    QCOMPARE(agent.open(kTls, 101, false), QString());
    agent.refuseNextFetch(kLive);
    QVERIFY(agent.clickRow(kLive, 105));
    agent.dismissRefusal();
    QCOMPARE(agent.headerEmail(), QString());
    agent.conversation()->header()->contextButton()->click();
    ContextPanel* panel = nullptr;
    QVERIFY(rig.waitFor(
        [&] { return (panel = rig.shell().mainWindow().findChild<ContextPanel*>()) != nullptr; },
        5000));
    QVERIFY(rig.waitFor([&] { return panel->emailRow()->isVisibleTo(panel); }, 6000));
    QCOMPARE(panel->emailLabel()->text(), emailOn(rig, kLive, 105));
    QCOMPARE(agent.headerEmail(), emailOn(rig, kLive, 105));
    panel->close();
  }
};

QTEST_MAIN(CustomerRecordTest)
#include "tst_e2e_customer_record.moc"

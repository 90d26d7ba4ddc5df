// The sessions tab against the real core and the fake support server, signed in twice: on its
// main and its alternate address, so every session is listed twice (same data, one id each).
#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "bindings/functions.h"
#include "fakes/model_test_environment.h"
#include "model/core_services.h"
#include "model/session_model.h"
#include "model_probe.h"
#include "platform/keychain.h"
#include "testing/fake_server.h"
#include "view_test_support.h"
#include "views/common/segmented_control.h"
#include "views/conversation/conversation_drafts.h"
#include "views/sessions/scope_picker.h"
#include "views/sessions/session_list_view.h"
#include "views/shell/sessions_tab.h"

using namespace varnel::app::model;
using varnel::app::platform::tokenItemName;
using varnel::app::views::AccountPicker;
using varnel::app::views::ConversationDrafts;
using varnel::app::views::ScopePicker;
using varnel::app::views::SessionListView;
using varnel::app::views::SessionsTab;
using varnel::testing::FakeServer;
using varnel::testing::ModelTestEnvironment;
using namespace std::chrono_literals;

namespace {

// Signs the same agent in through two addresses of one server and checks at each step which
// address a row, a request or a choice belongs to. Accounts and tokens are stored before the model
// starts, the model brings both links up, and the tab is then driven by clicks and menu actions.
// Model state is compared with the server's own state and with the listener that received each
// request. Answers arrive asynchronously, so each step waits for its condition, and the model is
// shut down before the thread pool is drained.
QString normalized(const std::string& url) {
  return varnel::app::bindings::normalizeBaseUrl(QString::fromStdString(url));
}

// The listed rows as (account key, session id).
QList<std::pair<QString, int64_t>> listed(const SessionModel& model) {
  // Keeps the model's order, which lets the test use a position in this list as a row number of
  // the view.
  QList<std::pair<QString, int64_t>> out;
  for (const SessionRow& row : model.sessions()) out.append({row.accountKey, row.session.id});
  return out;
}

// The action of `menu` (rebuilt as on opening) with this text and data, or null.
QAction* menuAction(QMenu* menu, const QString& text, const QString& data) {
  // The menu is never popped up here, so the signal is sent by hand; the actions read below are
  // those of this rebuild, and pointers from an earlier one should not be kept.
  Q_EMIT menu->aboutToShow();
  for (QAction* action : menu->actions()) {
    // The text alone is not enough: "Abwesend" can stand once under each account, and only the
    // data tells these entries apart.
    if (!action->isSeparator() && action->text() == text && action->data().toString() == data)
      return action;
  }
  return nullptr;
}

}  // namespace

class SessionsEndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void twoAddressesOfOneServer() {
    FakeServer server(varnel::testing::FakeServerOptions{.relay = false});
    BoundCoreServices core;
    ModelTestEnvironment env;
    const QString mainBase = normalized(server.base_url());
    const QString altBase = normalized(server.alt_base_url());
    // An account key is the normalized address, '#' and the user id. Both accounts are user 1, so
    // their keys differ in the address alone.
    const QString mainKey = mainBase + QStringLiteral("#1");
    const QString altKey = altBase + QStringLiteral("#1");
    // Settings and tokens must be in place before bootstrap(), which restores the accounts from
    // them.
    env.settings.setValue(
        "support.accounts",
        varnel::testing::storeText({varnel::testing::storedAccount(mainBase, 1, "Haupt", "anna"),
                                    varnel::testing::storedAccount(altBase, 1, "Zweit", "anna")},
                                   mainKey));
    // Each account finds its token under a name made from its own key, so the one user gets two
    // tokens.
    for (const QString& key : {mainKey, altKey})
      env.keychain.set(QString::fromStdString(server.issue_token("anna")), tokenItemName(key));
    ModelEnvironment modelEnv = env.env();
    // Only the core is replaced by the real one; the rest of the environment stays the test's. It
    // is declared before the model and so outlives it.
    modelEnv.core = &core;
    SessionModel model(modelEnv);

    // The program's start: the active account is restored, the links bring up the other.
    model.bootstrap();
    QVERIFY(env.waitFor([&] { return model.meByAccount().contains(mainKey); }, 20000));
    // The test's clock is moved by hand, and only after the active account has its identity.
    env.clock.advance(5s);
    QVERIFY(env.waitFor([&] { return model.phase() == SessionModel::Phase::main; }, 20000));
    QVERIFY(env.waitFor([&] { return model.connectedAccounts().size() == 2; }, 20000));
    QVERIFY(env.waitFor([&] { return model.statusByAccount().size() == 2; }, 20000));

    // The tab is built on the model and the drafts, so both are declared before it and destroyed
    // after it.
    ConversationDrafts drafts(model);
    SessionsTab tab(model, drafts);
    tab.resize(1100, 900);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    auto* list = tab.findChild<SessionListView*>();
    auto* scope = tab.findChild<ScopePicker*>();
    auto* presence = tab.findChild<AccountPicker*>();
    // findChild() gives null for a widget that is not there, so all three are checked before use.
    QVERIFY(list && scope && presence);
    QVERIFY(scope->isVisible());

    // "Alle" lists every session of both addresses: each id once per account.
    QToolButton* allSegment = list->segments()->button(QStringLiteral("all"));
    QVERIFY(allSegment);
    QTest::mouseClick(allSegment, Qt::LeftButton);
    QVERIFY(env.waitFor([&] { return model.listType() == QLatin1String("all"); }));
    // True once each row has its twin under the other account: (main, 104) needs (alt, 104). While
    // only one address has answered, the twins are missing and the wait goes on; an empty or odd
    // list is turned down at once.
    const auto bothListed = [&] {
      const auto rows = listed(model);
      if (rows.isEmpty() || rows.size() % 2 != 0) return false;
      for (const auto& [key, id] : rows) {
        if (!rows.contains(std::pair(key == mainKey ? altKey : mainKey, id))) return false;
      }
      return !model.sessionsLoading();
    };
    QVERIFY(env.waitFor(bothListed, 20000));
    // Exact, because bothListed accepted only an even number of rows.
    const qsizetype perAccount = model.sessions().size() / 2;
    QCOMPARE(perAccount, qsizetype(server.state()["sessions"].size()));
    QTest::qWait(50);  // the views lay out on timers

    // A click opens 104 of the alternate address: that row alone lights up.
    QListView* view = list->list();
    QAbstractItemModel* rows = view->model();
    QCOMPARE(rows->rowCount(), model.sessions().size());
    // A position in the model's list is the view's row too, as the row counts were just found
    // equal. indexOf() gives -1 for a missing pair, hence the check below.
    const qsizetype altRow = listed(model).indexOf(std::pair(altKey, int64_t(104)));
    const qsizetype mainRow = listed(model).indexOf(std::pair(mainKey, int64_t(104)));
    QVERIFY(altRow >= 0 && mainRow >= 0);
    // The row may lie outside the viewport, where the click would miss it.
    view->scrollTo(rows->index(int(altRow), 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(rows->index(int(altRow), 0)).center());
    // The id and the account key are awaited together: 104 exists under both accounts, so the id
    // alone would also accept the wrong one.
    QVERIFY(env.waitFor(
        [&] {
          return model.selected() && model.selected()->id == 104 &&
                 model.selectedAccountKey() == altKey && !model.messages().isEmpty();
        },
        20000));
    QTest::qWait(50);
    const QColor base = view->viewport()->palette().color(QPalette::Base);
    QList<int> lit;
    // Each row is scrolled into view before its picture is taken, and one pixel near its corner is
    // compared with the plain background. The twin with the same id must stay unlit.
    for (int row = 0; row < rows->rowCount(); ++row) {
      view->scrollTo(rows->index(row, 0));
      const QRect r = view->visualRect(rows->index(row, 0));
      const QImage shot = view->viewport()->grab(r).toImage();
      if (shot.pixelColor(2, 2) != base) lit.append(row);
    }
    QCOMPARE(lit, QList<int>{int(altRow)});
    QVERIFY(server.requests_for("get_session").size() >= 1);
    // The fetch of the conversation must have gone out through the address whose row was clicked.
    for (const auto& request : server.requests_for("get_session"))
      QCOMPARE(request.listener, std::string("alt"));
    QVERIFY(tab.conversation() != nullptr);
    varnel::testing::saveScreenshot(&tab, QStringLiteral("sessions-end-to-end"));

    // The scope narrows the list to the alternate address.
    QAction* alt = menuAction(scope->scopeMenu(), QStringLiteral("Zweit \u00B7 anna"), altKey);
    QVERIFY(alt);
    // trigger() runs the action as a choice in the open menu would.
    alt->trigger();
    QVERIFY(env.waitFor(
        [&] {
          return !model.sessionsLoading() && model.sessions().size() == perAccount &&
                 model.displayKey() == altKey;
        },
        20000));
    for (const auto& [key, id] : listed(model)) QCOMPARE(key, altKey);
    QCOMPARE(rows->rowCount(), int(perAccount));
    QCOMPARE(scope->text(), QStringLiteral("Zweit"));

    // A presence choice reaches the server through that address.
    server.clear_requests();
    QAction* away = menuAction(presence->presenceMenu(), QStringLiteral("Abwesend"), altKey);
    QVERIFY(away);
    away->trigger();
    // The server keeps presence by user id, and both accounts are user 1: the state shows that the
    // choice arrived, and only the request's listener shows by which address.
    QVERIFY(env.waitFor(
        [&] { return server.state()["presence"].value("1", std::string()) == "away"; }, 20000));
    const auto sets = server.requests_for("status_set");
    QCOMPARE(sets.size(), 1u);
    QCOMPARE(sets.front().listener, std::string("alt"));
    // The server's state changes before its answer is back in the model, so the title needs a wait
    // of its own.
    QVERIFY(env.waitFor([&] { return presence->statusTitle() == QLatin1String("Abwesend"); }));

    // Shutdown comes first so that the model stops its work; then the pool is drained, before the
    // objects its tasks may still use are destroyed.
    model.shutdown();
    QVERIFY(env.pool->waitForDone(20000));
  }
};

QTEST_MAIN(SessionsEndToEndTest)
#include "tst_sessions_end_to_end.moc"

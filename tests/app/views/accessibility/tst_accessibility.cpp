// Every main view as assistive tools read it, through its QAccessibleInterface tree: names and
// descriptions as plain text, painted rows named by what they show, states of segments,
// toggles, menu items and member rows, and the texts of empty lists.
#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "../conversation/conversation_fixture.h"
#include "../kb/kb_fixture.h"
#include "accessibility_tree.h"
#include "platform/login_item.h"
#include "views/common/colors.h"
#include "views/conversation/canned_picker.h"
#include "views/conversation/conversation_header.h"
#include "views/conversation/transfer_picker.h"
#include "views/kb/context_panel.h"
#include "views/kb/kb_view.h"
#include "views/manage/canned_management.h"
#include "views/manage/department_management.h"
#include "views/manage/department_members.h"
#include "views/sessions/scope_picker.h"
#include "views/sessions/session_list_view.h"
#include "views/settings/settings_view.h"
#include "views/shell/sessions_tab.h"

using namespace varnel::app::views;
using namespace varnel::testing;
using varnel::app::bindings::FfiAgentUser;
using varnel::app::bindings::FfiCannedResponse;
using varnel::app::bindings::FfiDepartment;
using varnel::app::bindings::FfiDepartmentMembers;
using varnel::app::bindings::FfiKbArticle;
using varnel::app::bindings::FfiMessage;
using varnel::app::bindings::FfiSession;
using varnel::app::bindings::FfiSessionList;
using varnel::app::model::AccountArticle;
using varnel::app::model::SessionModel;

namespace {

// Nothing a screen reader would read out as markup, and every control has a name.
void expectReadable(const QList<AccessibleNode>& tree) {
  // A failed QVERIFY2 returns from the function it stands in. Here that is this helper: the test
  // counts as failed, but the calling test goes on with its next line.
  const QStringList markup = markupInTexts(tree);
  QVERIFY2(markup.isEmpty(), qPrintable(markup.join(u'\n')));
  // Reached only when no text carries markup, so one run reports one kind of problem. Hidden
  // controls do not count, and a name made of spaces counts as missing.
  const QStringList unnamed = unnamedControls(tree);
  QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
}

// The node named `name`, failing the test when it is missing or ambiguous.
#define NODE(var, tree, name, ...)                                                   \
  const auto var##Found = findNode(tree, name __VA_OPT__(, ) __VA_ARGS__);           \
  QVERIFY2(var##Found.has_value(), qPrintable(QStringLiteral("no node ") + (name))); \
  const AccessibleNode& var = *var##Found

// All rows come from kAnna; kBea answers with an empty list. Both answers are registered before
// the reload, which is what asks for them. The short wait after settling gives the widgets time to
// take in the new rows.
void publishSessions(ConversationRig& rig, const QList<FfiSession>& sessions) {
  rig.client(kAnna)->answer("sessionList", FfiSessionList{sessions, 0});
  rig.client(kBea)->answer("sessionList", FfiSessionList{{}, 0});
  rig.model->reloadSessions(false);
  rig.env.settle();
  QTest::qWait(30);
}

// Writes the statuses straight into the model's data, with no client answer involved. The change
// is announced once, after both entries are in, so listeners see the finished pair.
void setPresence(ConversationRig& rig, const QString& anna, const QString& bea) {
  rig.d().statusByAccount.insert(kAnna.key(), anna);
  rig.d().statusByAccount.insert(kBea.key(), bea);
  rig.d().changed(&SessionModel::statusByAccountChanged);
}

// Handlers of aboutToShow run here and again inside popup(), which emits the signal itself. They
// therefore have to rebuild the menu or leave it as it is; appending would double the entries that
// the tests compare one by one. popup() returns at once, where exec() would block the test.
void showMenu(QToolButton* button, QMenu* menu) {
  Q_EMIT menu->aboutToShow();
  menu->popup(button->mapToGlobal(QPoint(0, button->height())));
  QVERIFY(QTest::qWaitForWindowExposed(menu));
}

// A dialog opened over the rig's conversation and given time to load.
template <typename D, typename... Args>
D* openDialog(ConversationRig& rig, Args&&... args) {
  // The rig's view becomes the parent and owner, so callers only close the dialog and the view
  // must still exist; a test that has reset rig.view cannot use this helper. The extra arguments
  // go between the model and the parent.
  auto* dialog = new D(*rig.model, std::forward<Args>(args)..., rig.view.get());
  // open() returns at once, where exec() would block in its own event loop. The result of the
  // exposure wait is dropped because QVERIFY contains a bare return, which does not compile in a
  // function that returns a value.
  dialog->open();
  (void)QTest::qWaitForWindowExposed(dialog);
  rig.env.settle();
  QTest::qWait(30);
  return dialog;
}

}  // namespace

// Each test builds its own rig, so model data and registered answers do not carry over from one to
// the next. The usual course is to register answers or write model data, show the widget, let it
// settle, take the tree once and check the copied nodes.
class AccessibilityTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The sessions tab: segments, rows, the two menus' buttons, the conversation's header and
  // composer.
  void sessionsTab() {
    ConversationRig rig(
        {message(1, 104, QStringLiteral("Guten Tag")), attachmentMessage(2, "a.pdf")});
    setPresence(rig, QStringLiteral("online"), QStringLiteral("away"));
    auto first = session(104, QStringLiteral("2026-01-02"), QStringLiteral("Kundin 104"),
                         QStringLiteral("active"));
    first.lastMessage = QStringLiteral("Wo bleibt mein Paket?");
    publishSessions(rig, {first, session(105, QStringLiteral("2026-01-01"))});
    // The tab brings its own composer on the same model and drafts, so the rig's separate
    // conversation view is removed first.
    rig.view.reset();
    // Declared after the rig and so destroyed before it, while the model and the drafts it refers
    // to still exist.
    SessionsTab tab(*rig.model, *rig.drafts);
    tab.resize(1000, 640);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    rig.env.settle();
    QTest::qWait(30);

    QList<AccessibleNode> tree = accessibleTree(&tab);
    expectReadable(tree);
    // Segments are exposed as radio buttons, so the current one shows in the checked state. NODE
    // also fails when two shown nodes share name and role.
    NODE(mine, tree, "Meine Chats", QAccessible::RadioButton);
    QVERIFY(mine.checked());
    NODE(queue, tree, "Warteschlange", QAccessible::RadioButton);
    QVERIFY(!queue.checked());
    // The row's name is the customer alone. The description joins the status and the last message,
    // here "Aktiv" and "Wo bleibt mein Paket?".
    NODE(row, tree, "Kundin 104", QAccessible::ListItem);
    QCOMPARE(row.description, QStringLiteral("Aktiv, Wo bleibt mein Paket?"));
    NODE(scope, tree, "Anzeige: Alle");
    QCOMPARE(scope.description,
             QStringLiteral("Anzeige: wessen Daten Liste und Wissensdatenbank zeigen"));
    // One button stands for both accounts. With Anna online and Bea away it reads "Abwesend", so
    // the online account does not hide the away one.
    NODE(presence, tree, "Anwesenheit: Abwesend");
    QCOMPARE(presence.description, QStringLiteral("Abwesend — gilt für alle Konten"));
    NODE(context, tree, "Kontext");
    QCOMPARE(
        context.description,
        QStringLiteral("Kontext: Kunde · Frühere Anfragen · KI-Assistent · relevante Artikel"));
    NODE(canned, tree, "Textbausteine", QAccessible::Button);
    QCOMPARE(canned.description, QStringLiteral("Textbaustein einfügen"));
    NODE(attach, tree, "Anhang", QAccessible::Button);
    QCOMPARE(attach.description, QStringLiteral("Datei anhängen (max 26 MB)"));
    NODE(file, tree, "Datei öffnen: a.pdf, 1,5 kB", QAccessible::ListItem);
    // NODE has already failed the test if the row is missing; nothing more is read from the node,
    // and this only keeps the compiler quiet.
    Q_UNUSED(file);

    // The note switch: its state, and the composer's name follows it.
    NODE(note, tree, "Notiz", QAccessible::CheckBox);
    QCOMPARE(note.description, QStringLiteral("Interne Notiz — für den Kunden nicht sichtbar"));
    QVERIFY(!note.checked());
    NODE(composer, tree, "Nachricht", QAccessible::EditableText);
    Q_UNUSED(composer);
    tab.findChild<ComposerBar*>()->noteButton()->click();
    // Nodes hold copied values, so the tree taken before the click still says unchecked. Only a
    // new walk shows the change.
    tree = accessibleTree(&tab);
    NODE(noteOn, tree, "Notiz", QAccessible::CheckBox);
    QVERIFY(noteOn.checked());
    // Both halves matter: the input field has taken the new name, and no single field still
    // answers to the old one.
    QVERIFY(findNode(tree, "Interne Notiz", QAccessible::EditableText));
    QVERIFY(!findNode(tree, "Nachricht", QAccessible::EditableText));
  }

  // The presence and scope menus say which item is chosen and, with several accounts, whose
  // section an item belongs to; a label's '&' reads as itself.
  void menus() {
    ConversationRig rig;
    auto accounts = rig.model->accounts();
    // In menu and button texts Qt reads a lone '&' as the mark of a shortcut letter, so such a
    // label has to be escaped for display. The escape must not reach the reading, where "Jan & Co"
    // is expected with one '&'.
    accounts[1].label = QStringLiteral("Jan & Co");
    rig.d().setList(rig.d().accounts, accounts, rig.d().accountsModel,
                    &SessionModel::accountsChanged);
    setPresence(rig, QStringLiteral("online"), QStringLiteral("away"));
    // Parent and owner of both pickers. It is declared after the rig, so the pickers go before the
    // model they use.
    QWidget host;
    auto* presence = new AccountPicker(*rig.model, &host);
    auto* scope = new ScopePicker(*rig.model, &host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    showMenu(presence, presence->presenceMenu());
    const auto presenceTree = accessibleTree(presence->presenceMenu());
    // Three sections of one header and three items each. Nothing is checked under "Alle Konten"
    // because the two accounts differ, while each account's own section checks its status: Anna's
    // "Online" and Bea's "Abwesend".
    QCOMPARE(menuReading(presenceTree),
             (QStringList{"[Alle Konten]", "Online", "Abwesend", "Offline", "[Alpha]", "✓Online",
                          "Abwesend", "Offline", "[Jan & Co]", "Online", "✓Abwesend", "Offline"}));
    // Headers are never announced while moving through a menu: each item names its section.
    QStringList sections;
    for (const auto& node : presenceTree) {
      // Headers have the separator role and are skipped, which leaves nine items, three for each
      // section.
      if (node.role == QAccessible::MenuItem) sections.append(node.description);
    }
    QCOMPARE(sections, (QStringList{"Alle Konten", "Alle Konten", "Alle Konten", "Alpha", "Alpha",
                                    "Alpha", "Jan & Co", "Jan & Co", "Jan & Co"}));
    presence->presenceMenu()->hide();
    showMenu(scope, scope->scopeMenu());
    // "---" is a separator without a name. All accounts are the chosen scope until setDisplay is
    // called further down.
    QCOMPARE(menuReading(accessibleTree(scope->scopeMenu())),
             (QStringList{"✓Alle Konten", "---", "Alpha", "Jan & Co"}));
    scope->scopeMenu()->hide();
    // The chosen scope is read whole, also where the title is cut.
    accounts[1].label = QStringLiteral("Kundendienst & Vertrieb Nord");
    // The local list is a copy, so the new label reaches the model only by being set again,
    // together with the change signal.
    rig.d().setList(rig.d().accounts, accounts, rig.d().accountsModel,
                    &SessionModel::accountsChanged);
    rig.model->setDisplay(kBea.key());
    rig.env.settle();
    // The title keeps 17 characters of the label and adds an ellipsis. The doubled '&' is the
    // escaped form and shows as one character. The accessible name below has neither the cut nor
    // the escape.
    QCOMPARE(scope->text(), QStringLiteral("Kundendienst && Ve…"));
    QCOMPARE(QAccessible::queryAccessibleInterface(scope)->text(QAccessible::Name),
             QStringLiteral("Anzeige: Kundendienst & Vertrieb Nord"));
  }

  void knowledgeBase() {
    ConversationRig rig;
    rig.client(kAnna)->answer("kbList",
                              page({article(11, QStringLiteral("Rückgabe"), {"Versand", "Retoure"}),
                                    article(12, QStringLiteral("Passwort"))}));
    // The second account gets an empty page, so the two rows checked below can only come from
    // kAnna.
    rig.client(kBea)->answer("kbList", page({}));
    KBView view(*rig.model);
    view.resize(600, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    rig.env.settle();
    const auto tree = accessibleTree(&view);
    expectReadable(tree);
    // Tags follow the title after a comma and are joined by a middle dot. An article without tags
    // reads as its bare title, with no trailing comma.
    QVERIFY(findNode(tree, "Rückgabe, Versand · Retoure", QAccessible::ListItem));
    QVERIFY(findNode(tree, "Passwort", QAccessible::ListItem));
    QVERIFY(findNode(tree, "Wissensdatenbank durchsuchen", QAccessible::EditableText));
  }

  void contextPanel() {
    ConversationRig rig;
    // The two sessions cover both ways a history row gets its title: the last message if there is
    // one, else the session number. The status follows, so they read "Paket fehlt, Zu" and
    // "Session #7, Aktiv".
    auto closed = session(90, std::nullopt, QStringLiteral("Kundin 104"), QStringLiteral("closed"));
    closed.lastMessage = QStringLiteral("Paket fehlt");
    auto untitled =
        session(7, std::nullopt, QStringLiteral("Kundin 104"), QStringLiteral("active"));
    FfiKbArticle related = article(31, QStringLiteral("Rückgabe"));
    // Shown as a whole percentage after the title: 0.33 becomes "Rückgabe, 33%".
    related.relevance = 0.33;
    // History, articles and summary are written straight into the model before the panel is built,
    // so no client answers are needed for them.
    rig.d().setList(rig.d().ctxHistory, {closed, untitled}, rig.d().ctxHistoryModel,
                    &SessionModel::ctxHistoryChanged);
    rig.d().setList(rig.d().ctxKb, {AccountArticle{kAnna.key(), related}}, rig.d().ctxKbModel,
                    &SessionModel::ctxKbChanged);
    const QString summary = QStringLiteral("Die Kundin wartet seit Montag auf ihr Paket.");
    rig.d().set(rig.d().aiSummary, std::optional<QString>(summary),
                &SessionModel::aiSummaryChanged);
    auto* panel = new ContextPanel(*rig.model, rig.edit(), rig.view.get());
    panel->resize(600, 1000);
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QTest::qWait(30);
    const auto tree = accessibleTree(panel);
    expectReadable(tree);
    QVERIFY(findNode(tree, "Paket fehlt, Zu", QAccessible::ListItem));
    QVERIFY(findNode(tree, "Session #7, Aktiv", QAccessible::ListItem));
    QVERIFY(findNode(tree, "Rückgabe, 33%", QAccessible::ListItem));
    // The whole summary is the node's name, and the section title is its description.
    NODE(text, tree, summary, QAccessible::StaticText);
    QCOMPARE(text.description, QStringLiteral("Zusammenfassung"));
    QVERIFY(text.state.focusable);  // reachable by keyboard, to read and select
    panel->close();
  }

  void cannedResponses() {
    ConversationRig rig;
    rig.client(kAnna)->answer(
        "listCanned",
        QList<FfiCannedResponse>{{1, QStringLiteral("/gruss"), QStringLiteral("Begrüßung"),
                                  QStringLiteral("Hallo!\nWie kann ich helfen?"), std::nullopt}});
    // Title first, then the shortcut, then the text, whose line break is read as a space. The
    // management dialog and the picker must both give this same reading.
    const QString row = QStringLiteral("Begrüßung, /gruss, Hallo! Wie kann ich helfen?");
    auto* management = openDialog<CannedManagementDialog>(rig);
    auto tree = accessibleTree(management);
    expectReadable(tree);
    QVERIFY(findNode(tree, row, QAccessible::ListItem));
    QVERIFY(findNode(tree, "Hinzufügen", QAccessible::Button));
    management->close();
    auto* picker = openDialog<CannedPicker>(rig, kAnna.key());
    tree = accessibleTree(picker);
    expectReadable(tree);
    QVERIFY(findNode(tree, row, QAccessible::ListItem));
    picker->close();
  }

  // Picker rows are named by what they show; none is selected, the one Return picks has the
  // focus.
  void transferPicker() {
    ConversationRig rig;
    // Registered before the click, because the click opens the picker and starts the loading that
    // is waited for below. Tobias has neither mail nor display name, so his row falls back to the
    // user name.
    rig.client(kAnna)->answer(
        "listAgents",
        QList<FfiAgentUser>{{7, "lisa", QStringLiteral("lisa@a.example"), QStringLiteral("Lisa")},
                            {8, "tobias", std::nullopt, std::nullopt}});
    QTest::mouseClick(rig.view->header()->transferButton(), Qt::LeftButton);
    TransferPicker* picker = rig.view->transferPicker();
    QVERIFY(rig.env.waitFor([&] { return !picker->loading(); }));
    // The focus may reach the list only after loading has ended, so it is polled for. The focused
    // state checked below depends on it.
    QTRY_VERIFY(picker->agentList()->hasFocus());
    const auto tree = accessibleTree(picker);
    expectReadable(tree);
    NODE(lisa, tree, "Lisa, lisa@a.example", QAccessible::ListItem);
    // Focus and selection are separate states. Lisa's row, the first, has the focus, yet it must
    // not be announced as already selected.
    QVERIFY(!lisa.state.selected);
    QVERIFY(lisa.state.focused);
    NODE(tobias, tree, "tobias", QAccessible::ListItem);
    QVERIFY(!tobias.state.selected && !tobias.state.focused);
    picker->close();
  }

  void departments() {
    ConversationRig rig;
    // Support is active and has a description; Vertrieb is inactive and has none. Only the
    // inactive state is spelled out, so the rows read "Support, Erste Hilfe" and "Vertrieb,
    // inaktiv".
    rig.client(kAnna)->answer(
        "listDepartments",
        QList<FfiDepartment>{
            {1, QStringLiteral("Support"), QStringLiteral("Erste Hilfe"), true, std::nullopt,
             std::nullopt},
            {2, QStringLiteral("Vertrieb"), std::nullopt, false, std::nullopt, std::nullopt}});
    auto* management = openDialog<DepartmentManagementDialog>(rig);
    auto tree = accessibleTree(management);
    expectReadable(tree);
    QVERIFY(findNode(tree, "Support, Erste Hilfe", QAccessible::ListItem));
    QVERIFY(findNode(tree, "Vertrieb, inaktiv", QAccessible::ListItem));
    management->close();

    // The first list holds the members, the second the agents to choose from. Anna is in both and
    // so starts checked; Bernd is only in the second and starts unchecked.
    rig.client(kAnna)->answer(
        "listDepartmentMembers",
        FfiDepartmentMembers{{{1, QStringLiteral("Anna Alt"), QStringLiteral("anna@a.example")}},
                             {{1, QStringLiteral("Anna Alt"), QStringLiteral("anna@a.example")},
                              {2, QStringLiteral("Bernd Bau"), std::nullopt}}});
    // Asks for department 1, the same id as the department handed to the dialog. The answer has to
    // be registered by now, and openDialog's settling gives it time to arrive.
    rig.model->loadDeptMembers(1, kAnna.key());
    auto* members = openDialog<DepartmentMembersDialog>(
        rig, kAnna.key(),
        FfiDepartment{1, QStringLiteral("Support"), std::nullopt, true, std::nullopt,
                      std::nullopt});
    tree = accessibleTree(members);
    expectReadable(tree);
    NODE(anna, tree, "Anna Alt, anna@a.example", QAccessible::ListItem);
    QVERIFY(anna.state.checkable);
    QVERIFY(anna.checked());
    QVERIFY(!anna.state.selected);  // the check is the value, not a selection
    NODE(bernd, tree, "Bernd Bau", QAccessible::ListItem);
    QVERIFY(bernd.state.checkable);
    QVERIFY(!bernd.checked());
    // Row 1 is Bernd, the second agent. Space acts on the current row, so the index has to be set
    // before the key is sent.
    members->list()->setCurrentIndex(members->list()->model()->index(1, 0));
    QTest::keyClick(members->list(), Qt::Key_Space);
    // Taken again because the earlier tree holds the state from before the key press.
    tree = accessibleTree(members);
    NODE(berndOn, tree, "Bernd Bau", QAccessible::ListItem);
    QVERIFY(berndOn.checked());
    members->close();
  }

  void settings() {
    ConversationRig rig;
    setPresence(rig, QStringLiteral("online"), QStringLiteral("online"));
    // The login item gets an empty temporary directory, so the test starts without an entry and
    // expects the toggle to be off. Directory and item are declared before the view, which uses
    // them until it is destroyed.
    QTemporaryDir autostart;
    varnel::app::platform::LoginItem loginItem(autostart.path(),
                                               QCoreApplication::applicationFilePath(),
                                               rig.env.settings, false, [](const QString&) {});
    SettingsView view(*rig.model, loginItem);
    view.resize(560, 620);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto tree = accessibleTree(&view);
    expectReadable(tree);
    // Both accounts are online here, so the shared presence has one clear value and "Online" is
    // checked.
    NODE(online, tree, "Online", QAccessible::RadioButton);
    QVERIFY(online.checked());
    NODE(away, tree, "Abwesend", QAccessible::RadioButton);
    QVERIFY(!away.checked());
    NODE(login, tree, "Mit dem System starten", QAccessible::CheckBox);
    QVERIFY(login.state.checkable && !login.checked());
    // NODE cannot be used, since each account has a button of this name and findNode gives nothing
    // for several matches. The size check returns on failure, which protects the indexing below.
    const auto logout = findNodes(tree, "Abmelden");
    QCOMPARE(logout.size(), 2);
    QCOMPARE(logout[0].description,
             QStringLiteral("„Alpha“ abmelden — die übrigen Konten bleiben angemeldet."));
    // Each account's buttons sit in a group named after the account.
    QVERIFY2(logout[0].path.contains(QStringLiteral("Alpha")), qPrintable(logout[0].where()));
    // The tree is walked depth first, so the buttons come in the order of the accounts: Alpha,
    // then Beta. The path holds the names of the ancestors, the account's group among them.
    QVERIFY2(logout[1].path.contains(QStringLiteral("Beta")), qPrintable(logout[1].where()));
  }

  // An empty list says so in the secondary colour, and assistive tools find the text too.
  void emptyStates_data() {
    // "view" selects the branch in emptyStates() and names the screenshot; "text" is what both the
    // accessible node and the visible label must say.
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("text");
    QTest::newRow("sessions") << "sessions"
                              << "Keine Sessions";
    QTest::newRow("canned responses") << "canned"
                                      << "Keine Textbausteine";
    QTest::newRow("canned picker") << "picker"
                                   << "Keine Textbausteine";
    QTest::newRow("departments") << "departments"
                                 << "Keine Abteilungen";
    QTest::newRow("articles") << "articles"
                              << "Keine Artikel";
  }
  void emptyStates() {
    QFETCH(QString, view);
    QFETCH(QString, text);
    ConversationRig rig;
    // Every answer is registered whichever row runs, so each view finds an empty list instead of
    // an unanswered request.
    rig.client(kAnna)->answer("listCanned", QList<FfiCannedResponse>{});
    rig.client(kAnna)->answer("listDepartments", QList<FfiDepartment>{});
    for (const auto& account : {kAnna, kBea}) {
      rig.client(account)->answer("kbList", page({}));
      rig.client(account)->answer("sessionList", FfiSessionList{{}, 0});
    }
    // Holds the two standalone views, which have no parent. It is declared after the rig, so they
    // are destroyed before the model. The dialogs stay with the rig's view, and `top` only points
    // at whichever is shown.
    std::unique_ptr<QWidget> owned;
    QWidget* top = nullptr;
    if (view == "sessions") {
      rig.model->reloadSessions(true);
      owned = std::make_unique<SessionListView>(*rig.model);
    } else if (view == "articles") {
      owned = std::make_unique<KBView>(*rig.model);
    }
    // The standalone views are shown and settled here; openDialog does the same for the dialogs.
    // The last branch takes any other value as "departments", so a new data row needs a branch of
    // its own.
    if (owned) {
      owned->resize(400, 400);
      owned->show();
      QVERIFY(QTest::qWaitForWindowExposed(owned.get()));
      rig.env.settle();
      QTest::qWait(30);
      top = owned.get();
    } else if (view == "canned") {
      top = openDialog<CannedManagementDialog>(rig);
    } else if (view == "picker") {
      top = openDialog<CannedPicker>(rig, kAnna.key());
    } else {
      top = openDialog<DepartmentManagementDialog>(rig);
    }
    // The tree is a temporary, but findNode returns a copy of the node, so the result outlives it.
    NODE(node, accessibleTree(top), text, QAccessible::StaticText);
    Q_UNUSED(node);
    QLabel* label = nullptr;
    for (QLabel* candidate : top->findChildren<QLabel*>()) {
      // A hidden label may carry the same text, so only a visible one counts.
      if (candidate->text() == text && candidate->isVisible()) label = candidate;
    }
    QVERIFY(label);
    // Reads the colour of the role the label paints its text with, so it holds whether the label
    // changed its role or its palette. The expected colour is derived from the view's own palette.
    QCOMPARE(label->palette().color(label->foregroundRole()), colors::secondary(top->palette()));
    // Reached only when the checks above have passed. The name follows the data row, for example
    // "empty-canned".
    saveScreenshot(top, QStringLiteral("empty-") + view);
  }
};

// Creates the application object and runs the private slots as tests. The moc include after it is
// needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"

// The settings view: presence, start options, account rows, profile and management boxes with
// the dialogs they ask for, and the settings window that builds its content anew at each opening.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "settings_rig.h"
#include "views/common/mnemonic.h"
#include "views/common/segmented_control.h"
#include "views/settings/account_rows.h"
#include "views/settings/settings_rules.h"
#include "views/settings/start_box.h"
#include "views/shell/settings_window.h"

using namespace varnel::testing;
using varnel::app::model::LinkState;
using varnel::app::model::SessionModel;
using varnel::app::views::AccountRow;
using varnel::app::views::SettingsWindow;
using varnel::app::views::statusCodes;

// Lets QTest carry the optional as a column type in linkStates_data. The macro has to stand
// outside the namespaces and before the first use of the type.
Q_DECLARE_METATYPE(std::optional<LinkState>)

namespace {

const QString kCaptionAll =
    QStringLiteral("Gilt für alle Konten — die Auswahl oben links bestimmt das.");

// Replaces the stored accounts' records the way the model publishes them.
void republish(SettingsRig& rig, QList<varnel::app::bindings::FfiAccount> accounts) {
  // Hands over the stored list together with its row model and its signal, so that all three move
  // in one step.
  rig.d().setList(rig.d().accounts, std::move(accounts), rig.d().accountsModel,
                  &SessionModel::accountsChanged);
}

// What the agent hears for a stop: a segment by its control's name, an account row's buttons
// with the row's account.
QString stopName(QWidget* widget) {
  // The walk starts at the widget itself and climbs through its parents. A logout button in
  // Alpha's row becomes "Abmelden Alpha", and a presence segment takes the name "Verfügbarkeit"
  // from its control.
  QString name = widget->accessibleName();
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (qobject_cast<varnel::app::views::SegmentedControl*>(w)) name = w->accessibleName();
    if (auto* row = qobject_cast<AccountRow*>(w)) name += " " + row->label()->text();
  }
  return name;
}

bool checked(varnel::app::views::SegmentedControl* control, const QString& value) {
  return control->button(value)->isChecked();
}

}  // namespace

// Each test builds its own rig, changes the model or operates a widget, and compares the two.
// Tests that write the model's data directly through rig.d() follow it with changed() and the
// matching signal, as that is how the view is told. Many checks come right after the change with
// no wait, so they also require the view to update within the same call.
class SettingsViewTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void captionAndProfileTitle_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("connected");
    QTest::addColumn<bool>("scopeB");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    QTest::newRow("one account") << 1 << 1 << false << QString() << "Profil";
    // The caption goes by the connected accounts and the title by the stored ones. With two stored
    // and one connected, the title already names Alpha while the caption stays hidden.
    QTest::newRow("two stored, one connected") << 2 << 1 << false << QString() << "Profil · Alpha";
    QTest::newRow("two connected") << 2 << 2 << false << kCaptionAll << "Profil · Alpha";
    QTest::newRow("two connected, scope Beta")
        << 2 << 2 << true << "Gilt für Beta — die Auswahl oben links bestimmt das."
        << "Profil · Beta";
  }
  void captionAndProfileTitle() {
    QFETCH(int, stored);
    QFETCH(int, connected);
    QFETCH(bool, scopeB);
    QFETCH(QString, caption);
    QFETCH(QString, title);
    const QList<SessionRig::Account> all{kAlpha, kBeta};
    // mid(0, n) takes the first n accounts, so stored 2 and connected 1 means that both are stored
    // and only Alpha is signed in.
    SettingsRig rig(all.mid(0, stored), all.mid(0, connected));
    auto& view = rig.build();
    // The scope changes after the view is built, so caption, title and name have to follow while
    // it is open.
    if (scopeB) rig.model->setDisplay(kBeta.key());
    // An empty expected caption stands for a hidden label, whatever text it may hold.
    QCOMPARE(view.scopeCaption()->isVisible(), !caption.isEmpty());
    if (!caption.isEmpty()) QCOMPARE(view.scopeCaption()->text(), caption);
    QVERIFY(view.profileBox()->isVisible());
    QCOMPARE(view.profileBox()->title(), title);
    QCOMPARE(view.profileName()->text(), scopeB ? QStringLiteral("Beta") : QStringLiteral("Alpha"));
    // Only the "two connected" row takes the picture, with one account up and one polling so that
    // both kinds of row are in it.
    if (stored == 2 && connected == 2 && !scopeB) {
      rig.setLink(kAlpha, LinkState::up);
      rig.setLink(kBeta, LinkState::polling);
      QTest::qWait(30);
      saveScreenshot(rig.view.get(), QStringLiteral("settings-two-accounts"));
    }
  }

  void profileAndManagementBoxes_data() {
    QTest::addColumn<bool>("hasProfile");
    QTest::addColumn<bool>("manage");
    // There is no row for management without a profile, because the permission is part of the
    // profile.
    QTest::newRow("no profile") << false << false;
    QTest::newRow("profile without management") << true << false;
    QTest::newRow("profile with management") << true << true;
  }
  void profileAndManagementBoxes() {
    QFETCH(bool, hasProfile);
    QFETCH(bool, manage);
    SettingsRig rig;
    auto& view = rig.build();
    auto me = profile(1, QStringLiteral("anna"));
    me.user.displayName = QStringLiteral("Anna Alt");
    me.user.email = QStringLiteral("anna@a.example");
    // The third value is manageChat, the one that decides on the management box. The icons below
    // show the first four values in this order.
    me.permissions = {true, false, manage, true, false, false};
    if (hasProfile) {
      rig.d().meByAccount.insert(kAlpha.key(), me);
    } else {
      // Signing in has already given Alpha a profile, so the case without one has to remove it.
      rig.d().meByAccount.clear();
    }
    rig.d().changed(&SessionModel::meByAccountChanged);
    QCOMPARE(view.profileBox()->isVisible(), hasProfile);
    QCOMPARE(view.managementBox()->isVisible(), manage);
    if (!hasProfile) return;
    QCOMPARE(view.profileName()->text(), QStringLiteral("Anna Alt"));
    QCOMPARE(view.profileEmail()->text(), QStringLiteral("anna@a.example"));
    QList<bool> granted;
    for (QLabel* icon : view.permissionIcons()) granted.append(icon->property("granted").toBool());
    QCOMPARE(granted, (QList<bool>{true, false, manage, true}));
    // The permission goes away while the window is open: the management box goes with it.
    me.permissions.manageChat = false;
    rig.d().meByAccount.insert(kAlpha.key(), me);
    rig.d().changed(&SessionModel::meByAccountChanged);
    // Only the row with management shows a change here; in the other one the box was hidden from
    // the start.
    QVERIFY(!view.managementBox()->isVisible());
  }

  // The buttons ask the composition root for their dialog, open it over the view, and open
  // nothing more while it is open.
  void managementAsksForOneDialogAtATime_data() {
    QTest::addColumn<bool>("departments");
    QTest::newRow("Textbausteine") << false;
    QTest::newRow("Abteilungen") << true;
  }
  void managementAsksForOneDialogAtATime() {
    QFETCH(bool, departments);
    using Management = varnel::app::views::SettingsView::Management;
    SettingsRig rig;
    QList<Management> asked;
    // Stands in for the composition root: it notes the request and returns a bare dialog. It
    // neither shows the dialog nor sets its modality, so the checks below prove that the view does
    // both.
    auto& view = rig.build([&asked](Management which, QWidget* over) -> QDialog* {
      asked.append(which);
      return new QDialog(over);
    });
    QPushButton* button = departments ? view.departmentsButton() : view.cannedButton();
    const Management expected = departments ? Management::departments : Management::canned;
    button->click();
    QVERIFY(asked == QList<Management>{expected});
    QDialog* dialog = view.openDialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->parentWidget(), &view);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    // click() calls the button directly and is not held back by the dialog's modality as a mouse
    // click would be. The limit to one dialog must therefore come from the view itself.
    view.cannedButton()->click();
    view.departmentsButton()->click();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(view.openDialog(), dialog);
    // The next click follows at once, with no event loop in between, so the view has to accept a
    // new request as soon as the dialog is rejected.
    dialog->reject();
    button->click();
    QVERIFY(asked == (QList<Management>{expected, expected}));
    QVERIFY(view.openDialog() != dialog && view.openDialog()->isVisible());
  }

  void linkStates_data() {
    QTest::addColumn<std::optional<LinkState>>("state");
    QTest::addColumn<bool>("lit");
    QTest::addColumn<bool>("note");
    // The dot and the note vary independently: polling has both, up only the dot, unreachable only
    // the note. An account without an entry looks like one that is connecting or down.
    QTest::newRow("no entry") << std::optional<LinkState>() << false << false;
    QTest::newRow("connecting") << std::optional(LinkState::connecting) << false << false;
    QTest::newRow("up") << std::optional(LinkState::up) << true << false;
    QTest::newRow("down") << std::optional(LinkState::down) << false << false;
    QTest::newRow("polling") << std::optional(LinkState::polling) << true << true;
    QTest::newRow("unreachable") << std::optional(LinkState::unreachable) << false << true;
  }
  void linkStates() {
    QFETCH(std::optional<LinkState>, state);
    QFETCH(bool, lit);
    QFETCH(bool, note);
    SettingsRig rig;
    auto& view = rig.build();
    // Fetched before the change, so that the comparison below can tell an updated row from a
    // replaced one.
    AccountRow* row = view.accountsBox()->row(kAlpha.key());
    rig.setLink(kAlpha, state);
    QCOMPARE(view.accountsBox()->row(kAlpha.key()), row);  // updated in place
    QCOMPARE(row->dotLit(), lit);
    QCOMPARE(row->pollingNote()->isVisible(), note);
  }

  void rowsDividersAndUserNames() {
    SettingsRig rig({kAlpha, kBeta}, {kAlpha, kBeta});
    auto& view = rig.build();
    auto rows = view.accountsBox()->rows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0]->label()->text(), QStringLiteral("Alpha"));
    // The divider separates a row from the next one, so the last row has none.
    QVERIFY(rows[0]->divider()->isVisible());
    QVERIFY(!rows[1]->divider()->isVisible());
    QVERIFY(!rows[0]->userName()->isVisible());

    // This is a copy; the view learns of the edited names only through republish.
    auto accounts = rig.model->accounts();
    accounts[0].userName = QStringLiteral("");
    accounts[1].userName = QStringLiteral("bernd");
    republish(rig, accounts);
    // The row pointers date from before the republish and are still used, which holds because rows
    // whose account stays are kept.
    QVERIFY(!rows[0]->userName()->isVisible());
    QVERIFY(rows[1]->userName()->isVisible());
    QCOMPARE(rows[1]->userName()->text(), QStringLiteral("bernd"));

    // One account left: no divider under it.
    republish(rig, accounts.mid(0, 1));
    QTRY_COMPARE(view.accountsBox()->rows().size(), 1);
    // The rows are asked for again, since the earlier list still holds a pointer to Beta's removed
    // row.
    QVERIFY(!view.accountsBox()->rows()[0]->divider()->isVisible());
  }

  // The label holds both an ampersand, which Qt reads as a mnemonic mark in titles, and HTML tags.
  // The row's label must be plain text, the tooltip must go through plainToolTip, and the box
  // title must double the ampersand, so "A&B" becomes "A&&B" there.
  void outsideTextIsEscaped() {
    SettingsRig rig({kAlpha, kBeta}, {kAlpha, kBeta});
    auto accounts = rig.model->accounts();
    accounts[0].label = QStringLiteral("A&B <b>fett</b>");
    republish(rig, accounts);
    auto& view = rig.build();
    AccountRow* row = view.accountsBox()->row(kAlpha.key());
    QCOMPARE(row->label()->textFormat(), Qt::PlainText);
    QCOMPARE(row->logoutButton()->toolTip(),
             varnel::app::views::plainToolTip(QStringLiteral(
                 "„A&B <b>fett</b>“ abmelden — die übrigen Konten bleiben angemeldet.")));
    QCOMPARE(view.profileBox()->title(), QStringLiteral("Profil · A&&B <b>fett</b>"));
  }

  // Beta is stored but not signed in, so its row alone offers the link. The click puts the model
  // into onboarding with Beta as the account to renew, and the settings view stays open meanwhile.
  void reauthLinkBeginsReauth() {
    SettingsRig rig({kAlpha, kBeta}, {kAlpha});
    auto& view = rig.build();
    QVERIFY(!view.accountsBox()->row(kAlpha.key())->reauthButton()->isVisible());
    QPushButton* reauth = view.accountsBox()->row(kBeta.key())->reauthButton();
    QVERIFY(reauth->isVisible());
    QCOMPARE(reauth->accessibleName(), QStringLiteral("nicht angemeldet — erneut anmelden"));
    reauth->click();
    QCOMPARE(rig.model->phase(), SessionModel::Phase::onboarding);
    QVERIFY(rig.model->reauthAccount());
    QCOMPARE(rig.model->reauthAccount()->key, kBeta.key());
    QVERIFY(view.isVisible());
  }

  void logoutRemovesItsOwnRow() {
    SettingsRig rig({kAlpha, kBeta}, {kAlpha, kBeta});
    auto& view = rig.build();
    // A QPointer turns null when its row is destroyed, so the end of the row can be checked
    // without touching freed memory.
    QPointer<AccountRow> alpha = view.accountsBox()->row(kAlpha.key());
    AccountRow* beta = view.accountsBox()->row(kBeta.key());
    alpha->logoutButton()->click();  // the model removes the account inside the click
    QCOMPARE(rig.model->accounts().size(), 1);
    QCOMPARE(view.accountsBox()->rows(), QList<AccountRow*>{beta});
    // The row leaves the list within the click, but its object may live a little longer, since its
    // own button is still handling that click. Hence the retry here and not above.
    QTRY_VERIFY(alpha.isNull());
    QVERIFY(!beta->divider()->isVisible());
    // The server is told in the background, so this is waited for, and exactly one logout call
    // must arrive.
    QVERIFY(rig.env.waitFor([&] { return rig.client(kAlpha)->callCount("logout") == 1; }));
  }

  // Tab and Shift+Tab go through the same controls in screen order, the account rows' buttons
  // before "Konto hinzufügen", also for a row that came while the view was open; each of them
  // shows the focus.
  void tabWalksTheAccountsInScreenOrder_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("signedIn");
    QTest::addColumn<bool>("later");  // the second account is stored while the view is open
    QTest::addColumn<QStringList>("accounts");
    QTest::newRow("one account") << 1 << 1 << false << QStringList{"Abmelden Alpha"};
    QTest::newRow("two accounts") << 2 << 2 << false
                                  << QStringList{"Abmelden Alpha", "Abmelden Beta"};
    // A row that is not signed in has two stops, first the link and then the logout button.
    QTest::newRow("second not signed in")
        << 2 << 1 << false
        << QStringList{"Abmelden Alpha", "nicht angemeldet — erneut anmelden Beta",
                       "Abmelden Beta"};
    QTest::newRow("second added while open")
        << 2 << 2 << true << QStringList{"Abmelden Alpha", "Abmelden Beta"};
  }
  void tabWalksTheAccountsInScreenOrder() {
    QFETCH(int, stored);
    QFETCH(int, signedIn);
    QFETCH(bool, later);
    QFETCH(QStringList, accounts);
    const QList<SessionRig::Account> all{kAlpha, kBeta};
    SettingsRig rig(all.mid(0, stored), all.mid(0, signedIn));
    QList<varnel::app::bindings::FfiAccount> records = rig.model->accounts();
    // For the late case the view is built with Alpha alone and gets Beta afterwards. Beta's button
    // is then created after "Konto hinzufügen" but must still come before it in the tab order.
    if (later) republish(rig, records.mid(0, 1));
    auto& view = rig.build();
    if (later) republish(rig, records);
    QCOMPARE(view.accountsBox()->rows().size(), stored);
    // Focus and Tab only work in an active window, so the walk waits for that.
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QCoreApplication::processEvents();

    QPushButton* add = view.accountsBox()->addButton();
    // The walk begins at the last stop, so the first Tab wraps round to the top of the window and
    // the forward list ends with this button again.
    add->setFocus(Qt::TabFocusReason);
    const QList<QWidget*> forward = tabWalk(true);
    // "Verfügbarkeit" appears once although the control has three segments, so Tab must stop at
    // the control only once.
    QStringList expected{"Textbausteine", "Abteilungen", "Einstellungen", "Verfügbarkeit",
                         "Mit dem System starten"};
    expected << accounts << "Konto hinzufügen";
    QCOMPARE(walkNames(forward, stopName), expected);
    QCOMPARE(forward.last(), add);
    QCOMPARE(tabWalk(false), reversedWalk(forward));

    // Each of the box's stops shows that Tab reached it, flat buttons included.
    for (qsizetype i = 1; i < forward.size(); ++i) {
      QWidget* stop = forward.at(i);
      if (!view.accountsBox()->isAncestorOf(stop)) continue;
      forward.at(i - 1)->setFocus();
      const QImage idle = stop->grab().toImage();
      QTest::keyClick(forward.at(i - 1), Qt::Key_Tab);
      QVERIFY(stop->hasFocus());
      QVERIFY2(stop->grab().toImage() != idle, qPrintable(stop->accessibleName()));
    }
  }

  // Signing in again leads to the same onboarding phase; addingAccount is what tells a new account
  // apart from that.
  void addAccountBeginsSignIn() {
    SettingsRig rig;
    auto& view = rig.build();
    view.accountsBox()->addButton()->click();
    QVERIFY(rig.model->addingAccount());
    QCOMPARE(rig.model->phase(), SessionModel::Phase::onboarding);
  }

  void presence() {
    SettingsRig rig({kAlpha, kBeta}, {kAlpha, kBeta});
    auto& view = rig.build();
    auto* control = view.presence();
    QCOMPARE(control->accessibleName(), QStringLiteral("Verfügbarkeit"));
    QCOMPARE(control->button("away")->text(), QStringLiteral("Abwesend"));
    // With one account online and the other away, the control shows "away" for the two together.
    rig.d().statusByAccount = {{kAlpha.key(), "online"}, {kBeta.key(), "away"}};
    rig.d().changed(&SessionModel::statusByAccountChanged);
    QVERIFY(checked(control, "away"));
    // A code outside the three checks no segment.
    rig.d().statusByAccount = {{kAlpha.key(), "busy"}, {kBeta.key(), "busy"}};
    rig.d().changed(&SessionModel::statusByAccountChanged);
    // Confirms that the model really passes the unknown code on, so the unchecked segments below
    // are the view's doing.
    QCOMPARE(rig.model->agentStatus(), QStringLiteral("busy"));
    for (const QString& code : statusCodes()) QVERIFY(!checked(control, code));
    // Choosing sets every connected account of the scope.
    control->button("online")->click();
    // The model takes the new status within the click, while the calls to the two servers follow
    // in the background and are waited for.
    QCOMPARE(rig.model->status(kAlpha.key()), QStringLiteral("online"));
    QCOMPARE(rig.model->status(kBeta.key()), QStringLiteral("online"));
    QVERIFY(checked(control, "online"));
    QVERIFY(rig.env.waitFor([&] {
      return rig.client(kAlpha)->calls().contains("statusSet(online)") &&
             rig.client(kBeta)->calls().contains("statusSet(online)");
    }));
  }

  // The presence segments from the keyboard: entered at the shown presence, moved with the
  // arrows (which tell no server), chosen with Return or Space.
  void presenceFromTheKeyboard() {
    SettingsRig rig({kAlpha, kBeta}, {kAlpha, kBeta});
    rig.d().statusByAccount = {{kAlpha.key(), "online"}, {kBeta.key(), "online"}};
    rig.d().changed(&SessionModel::statusByAccountChanged);
    auto& view = rig.build();
    QApplication::setActiveWindow(&view);
    QVERIFY(QTest::qWaitForWindowActive(&view));
    auto* control = view.presence();
    // Asks anew at each key, because every arrow or Tab may have moved the focus to another
    // widget.
    const auto focus = [] { return QApplication::focusWidget(); };
    view.startBox()->loginToggle()->setFocus();
    QTest::keyClick(focus(), Qt::Key_Tab, Qt::ShiftModifier);
    // Shift+Tab enters at the checked segment, not at the nearest one, which would be "offline".
    QCOMPARE(focus(), control->button("online"));
    // The segments stand in the order online, away, offline. Two steps right reach offline and one
    // step left returns to away, while the status stays online until Return.
    QTest::keyClick(focus(), Qt::Key_Right);
    QTest::keyClick(focus(), Qt::Key_Right);
    QCOMPARE(focus(), control->button("offline"));
    QTest::keyClick(focus(), Qt::Key_Left);
    QCOMPARE(focus(), control->button("away"));
    QCOMPARE(rig.model->status(kAlpha.key()), QStringLiteral("online"));
    QTest::keyClick(focus(), Qt::Key_Return);
    QCOMPARE(rig.model->status(kAlpha.key()), QStringLiteral("away"));
    QCOMPARE(rig.model->status(kBeta.key()), QStringLiteral("away"));
    QVERIFY(checked(control, "away"));
    QVERIFY(!checked(control, "online"));
    QVERIFY(rig.env.waitFor([&] {
      return rig.client(kAlpha)->calls().contains("statusSet(away)") &&
             rig.client(kBeta)->calls().contains("statusSet(away)");
    }));
    // Checked after the calls for "away" have arrived, by which time a call sent when the focus
    // passed "offline" would have been seen too.
    QVERIFY(!rig.client(kAlpha)->calls().contains("statusSet(offline)"));
    QTest::keyClick(focus(), Qt::Key_Left);
    QTest::keyClick(focus(), Qt::Key_Space);
    QCOMPARE(rig.model->status(kAlpha.key()), QStringLiteral("online"));
    QTest::keyClick(focus(), Qt::Key_Tab);
    QCOMPARE(focus(), view.startBox()->loginToggle());
  }

  // A screen reader's Toggle acts like a click: the autostart entry is written and removed,
  // the minimised option stored, and the boxes show what was stored.
  void startTogglesActOnAnAssistiveToggle() {
    SettingsRig rig;
    auto& view = rig.build();
    auto* box = view.startBox();
    // A failed QVERIFY in here leaves only the lambda. The failure is recorded, but the test goes
    // on with its next line.
    const auto toggle = [](QAbstractButton* button) {
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
      QVERIFY(iface && iface->actionInterface());
      QVERIFY(iface->actionInterface()->actionNames().contains(
          QAccessibleActionInterface::toggleAction()));
      iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    toggle(box->loginToggle());
    QVERIFY(rig.loginItem.isEnabled());
    QVERIFY(QFile::exists(rig.loginItem.entryPath()));
    QVERIFY(box->loginToggle()->isChecked());
    QVERIFY(box->minimizedToggle()->isEnabled());
    toggle(box->minimizedToggle());
    QVERIFY(rig.loginItem.startsMinimized());
    QVERIFY(box->minimizedToggle()->isChecked());
    toggle(box->minimizedToggle());
    QVERIFY(!rig.loginItem.startsMinimized());
    toggle(box->loginToggle());
    QVERIFY(!rig.loginItem.isEnabled());
    QVERIFY(!QFile::exists(rig.loginItem.entryPath()));
    QVERIFY(!box->loginToggle()->isChecked());
    QVERIFY(!box->minimizedToggle()->isEnabled());
    // One rebuild for each toggle so far: login on, minimised on, minimised off, login off.
    QCOMPARE(box->rebuilds(), 4);
    // A failed switch falls back through the toggle too.
    QFile blocker(rig.loginItem.entryPath().section('/', 0, -2));
    QVERIFY(QDir().rmdir(blocker.fileName()) || !QFileInfo::exists(blocker.fileName()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    toggle(box->loginToggle());
    // The toggle action checks the box first, so the box has to take the check back once the entry
    // cannot be written.
    QVERIFY(!box->loginToggle()->isChecked());
    QCOMPARE(box->caption()->text(), QStringLiteral("Konnte nicht geändert werden."));
  }

  void startBoxFailureStaysAndBlockedWins() {
    SettingsRig rig;
    // A file where the autostart folder belongs: switching on fails.
    const QString folder = rig.loginItem.entryPath().section('/', 0, -2);
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto& view = rig.build();
    auto* box = view.startBox();
    QVERIFY(!box->caption()->isVisible());
    QVERIFY(!box->minimizedToggle()->isEnabled());
    box->loginToggle()->click();
    QVERIFY(!box->loginToggle()->isChecked());
    QCOMPARE(box->caption()->text(), QStringLiteral("Konnte nicht geändert werden."));
    QVERIFY(box->caption()->isVisible());
    QCOMPARE(rig.loginLog.size(), 1);
    // A later success keeps the failure caption; the minimised option comes free.
    QVERIFY(QFile::remove(folder));
    box->loginToggle()->click();
    QVERIFY(box->loginToggle()->isChecked());
    QVERIFY(box->minimizedToggle()->isEnabled());
    QCOMPARE(box->caption()->text(), QStringLiteral("Konnte nicht geändert werden."));
    box->minimizedToggle()->click();
    QVERIFY(rig.loginItem.startsMinimized());
    // The failed switch counts as well: one rebuild for it, one for the successful switch and one
    // for the minimised option.
    QCOMPARE(box->rebuilds(), 3);
    // Switched off in the desktop's settings: the blocked caption wins, the option is locked.
    QFile entry(rig.loginItem.entryPath());
    // Append keeps the entry that the successful switch wrote and adds the key that turns it off.
    QVERIFY(entry.open(QIODevice::Append));
    entry.write("Hidden=true\n");
    entry.close();
    // The file was changed behind the box's back, so it has to be told to read it again.
    box->reread();
    QCOMPARE(box->caption()->text(),
             QStringLiteral("In den Systemeinstellungen unter „Autostart“ abgeschaltet — dort "
                            "wieder freigeben."));
    QVERIFY(!box->loginToggle()->isChecked());
    QVERIFY(!box->minimizedToggle()->isEnabled());
    // The locked option still shows the stored choice, so it is not lost while the entry is
    // blocked.
    QVERIFY(box->minimizedToggle()->isChecked());
  }

  void everyOpeningRefreshesAndBuildsAnew() {
    SettingsRig rig;
    SettingsWindow window(*rig.model, rig.loginItem);
    // Setting up the rig may have asked already, so the openings are counted from here.
    const int before = rig.env.registrar.authorizationQueries;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(rig.env.registrar.authorizationQueries, before + 1);
    QPointer<QWidget> first = window.content();
    window.close();
    window.show();
    QCOMPARE(rig.env.registrar.authorizationQueries, before + 2);
    // No event loop runs between the second show and this check, so the first content must be
    // destroyed by the time show returns.
    QVERIFY(first.isNull());
    QVERIFY(window.content()->isVisible());
    // The change is made after the second opening, so it is the new content that has to follow the
    // model.
    rig.setLink(kAlpha, LinkState::polling);
    QTest::qWait(30);
    saveScreenshot(&window, QStringLiteral("settings-one-account-polling"));
  }
};

QTEST_MAIN(SettingsViewTest)
#include "tst_settings_view.moc"

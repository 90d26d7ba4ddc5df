// Department management, its edit form and the members dialog, over fake clients.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include "manage_rig.h"
#include "views/common/busy_indicator.h"
#include "views/manage/department_edit.h"
#include "views/manage/department_management.h"
#include "views/manage/department_members.h"
#include "views/manage/department_rows.h"
#include "views/manage/order_stepper.h"

using namespace varnel::testing;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiDepartment;
using varnel::app::bindings::FfiDepartmentMembers;
using varnel::app::model::DepartmentMembersOf;
using varnel::app::model::SessionModel;
using varnel::app::views::DepartmentEditDialog;
using varnel::app::views::DepartmentManagementDialog;
using varnel::app::views::DepartmentMembersDialog;

// The data-driven tests below carry an optional department as a table column. Column values pass
// through Qt's metatype system, so the type has to be known there.
Q_DECLARE_METATYPE(std::optional<FfiDepartment>)

namespace {

// The first list holds the department's members, the second the agents the dialog offers as rows.
// Agent 9 is in the first list only, so the dialog has to keep a selected id that has no row,
// while 2 and 3 have rows but start unchecked.
const FfiDepartmentMembers kMembers{
    {agent(1, "Anna"), agent(9, "Verborgen")},
    {agent(1, "Anna", "anna@a.example"), agent(2, "Bernd"), agent(3, "Carla", "carla@a.example")}};

int rows(QAbstractItemView* view) {
  return view->model()->rowCount();
}

// Clicks 8 pixels in from the row's top left corner unless `at` names another point. `at` is in
// viewport coordinates, like visualRect(), and the event goes to the viewport because that is
// where an item view receives its mouse input.
void clickRow(QAbstractItemView* view, int row, std::optional<QPoint> at = {}) {
  const QRect rect = view->visualRect(view->model()->index(row, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    at.value_or(rect.topLeft() + QPoint(8, 8)));
}

// The ids of the last members save, sorted.
QList<int64_t> savedIds(FakeClient& client) {
  const QStringList calls = client.calls().filter("saveDepartmentMembers");
  // No id is -1, so a save that never happened can't pass for a save with an empty list, which
  // gives {}.
  if (calls.isEmpty()) return {-1};
  // Takes the recorded call apart: "saveDepartmentMembers(5, 1 3 9)" becomes "5, 1 3 9", and the
  // part after the first ", " is the ids, separated by spaces.
  QString args = calls.last().section('(', 1).chopped(1);
  QList<int64_t> ids;
  for (const QString& id : args.section(", ", 1).split(' ', Qt::SkipEmptyParts))
    ids.append(id.toLongLong());
  // The dialog keeps its selection in a QSet, which has no fixed order, so the ids are sorted
  // before they are compared.
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

// Tests that talk to a client build their own ManageRig, so answers and recorded calls don't leak
// from one test to the next. The usual order is to set the answers, open the dialog, act on it as
// a user would, wait for the call and compare its recorded text, arguments included. Where a
// moment in between matters, hold() keeps a reply back until release().
class DepartmentManagementTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void listsDepartments() {
    ManageRig rig;
    rig.client(kAlpha)->answer("listDepartments", QList<FfiDepartment>{});
    auto* dialog = rig.open<DepartmentManagementDialog>();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Abteilungen · Alpha"));
    QVERIFY(dialog->emptyText()->isVisible());
    QCOMPARE(dialog->emptyText()->text(), QStringLiteral("Keine Abteilungen"));
    dialog->close();
    // Replaces the empty answer before the dialog is opened again, as the list is requested on
    // opening.
    rig.client(kAlpha)->answer(
        "listDepartments",
        QList<FfiDepartment>{department(1, "Vertrieb", "Angebote und Verträge"),
                             department(2, "Archiv", std::nullopt, false),
                             department(3, "Technik",
                                        QStringLiteral("Eine sehr lange Beschreibung, "
                                                       "die auf eine Zeile gekürzt wird "
                                                       "und weit über den Rand reicht."))});
    dialog = rig.open<DepartmentManagementDialog>();
    // One request for each opening: the second dialog asks again and doesn't show the empty list
    // from before.
    QCOMPARE(rig.client(kAlpha)->callCount("listDepartments"), 2);
    QCOMPARE(rows(dialog->list()), 3);
    QVERIFY(!dialog->emptyText()->isVisible());
    // One line without a description, two with one.
    const int plain = dialog->list()->visualRect(dialog->list()->model()->index(1, 0)).height();
    const int described = dialog->list()->visualRect(dialog->list()->model()->index(0, 0)).height();
    QVERIFY(described > plain);
    shot(dialog, QStringLiteral("departments-management"));
  }

  void formOpensWithValues_data() {
    QTest::addColumn<std::optional<FfiDepartment>>("existing");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("autoAssign");
    QTest::addColumn<QString>("order");
    QTest::newRow("new") << std::optional<FfiDepartment>() << "Neue Abteilung"
                         << QStringList{"", ""} << true << false << "Reihenfolge: 0";
    // A missing description shows as an empty field and a missing order as 0. The fourth argument
    // of department() is the active flag.
    QTest::newRow("absent values")
        << std::optional(department(4, "Lager", std::nullopt, false)) << "Abteilung bearbeiten"
        << QStringList{"Lager", ""} << false << false << "Reihenfolge: 0";
    // 1500 is above the 999 that the order buttons can reach, yet the form shows it as it is and
    // doesn't clamp it on opening.
    QTest::newRow("all values") << std::optional(
                                       department(5, "Technik", "Geräte", true, 1500, true))
                                << "Abteilung bearbeiten" << QStringList{"Technik", "Geräte"}
                                << true << true << "Reihenfolge: 1500";
  }
  void formOpensWithValues() {
    QFETCH(std::optional<FfiDepartment>, existing);
    QFETCH(QString, heading);
    QFETCH(QStringList, texts);
    QFETCH(bool, active);
    QFETCH(bool, autoAssign);
    QFETCH(QString, order);
    ManageRig rig;
    rig.client(kAlpha)->answer("listDepartments",
                               existing ? QList<FfiDepartment>{*existing} : QList<FfiDepartment>{});
    auto* dialog = rig.open<DepartmentManagementDialog>();
    // Both ways into the form are covered: a click on the only row edits that department, the add
    // button starts an empty form.
    if (existing) {
      clickRow(dialog->list(), 0);
    } else {
      dialog->addButton()->click();
    }
    // The cast gives null when no child is open or it is another dialog, so the check that follows
    // also proves which dialog the click led to.
    auto* form = qobject_cast<DepartmentEditDialog*>(dialog->child());
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), heading + QStringLiteral(" · Alpha"));
    QCOMPARE((QStringList{form->nameField()->text(), form->descriptionField()->text()}), texts);
    QCOMPARE(form->activeToggle()->isChecked(), active);
    QCOMPARE(form->autoAssignToggle()->isChecked(), autoAssign);
    QCOMPARE(form->order()->label()->text(), order);
    QCOMPARE(form->width(), 440);
    QVERIFY(form->saveButton()->isDefault());
    shot(form, existing ? QStringLiteral("department-edit") : QStringLiteral("department-new"));
  }

  // `name` is typed into the form and `steps` is the number of order steps, negative for down.
  // `call` lists id, name, description, active, order and auto-assign; a new department has id 0.
  void savesAsTyped_data() {
    QTest::addColumn<std::optional<FfiDepartment>>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("call");
    QTest::newRow("new defaults") << std::optional<FfiDepartment>() << "Neu" << 0
                                  << "saveDepartment(0, Neu, , 1, 0, 0)";
    // Two typed spaces are enough to enable saving and are sent untrimmed: the three blanks after
    // "0," are the separator's one and the two typed.
    QTest::newRow("blank name") << std::optional<FfiDepartment>() << "  " << 0
                                << "saveDepartment(0,   , , 1, 0, 0)";
    // An empty `name` means that nothing is typed, so the department's own name is saved again.
    QTest::newRow("absent values saved as 0 and false")
        << std::optional(department(4, "Lager", std::nullopt, false)) << "" << 0
        << "saveDepartment(4, Lager, , 0, 0, 0)";
    QTest::newRow("1500 unchanged") << std::optional(department(5, "T", "D", true, 1500, true))
                                    << "" << 0 << "saveDepartment(5, T, D, 1, 1500, 1)";
    // 5,000,000,000 doesn't fit in 32 bits (the largest int is 2,147,483,647), so the row fails if
    // the order passes through an int anywhere between loading and saving.
    QTest::newRow("beyond int unchanged")
        << std::optional(department(6, "T", {}, true, 5'000'000'000LL, false)) << "" << 0
        << "saveDepartment(6, T, , 1, 5000000000, 0)";
    // One step down from 1500 gives 999, not 1499: a step from above the range lands on its upper
    // end.
    QTest::newRow("1500 stepped down") << std::optional(department(5, "T", "D", true, 1500, true))
                                       << "" << -1 << "saveDepartment(5, T, D, 1, 999, 1)";
    QTest::newRow("stepped up") << std::optional<FfiDepartment>() << "N" << 2
                                << "saveDepartment(0, N, , 1, 2, 0)";
  }
  void savesAsTyped() {
    QFETCH(std::optional<FfiDepartment>, existing);
    QFETCH(QString, name);
    QFETCH(int, steps);
    QFETCH(QString, call);
    ManageRig rig;
    auto* form = new DepartmentEditDialog(*rig.model, kAlpha.key(), existing, &rig.host);
    // The form deletes itself after saving, and the QPointer turns null when that happens. `form`
    // must not be used from then on.
    QPointer<DepartmentEditDialog> alive(form);
    form->open();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    if (!name.isEmpty()) QTest::keyClicks(form->nameField(), name);
    form->order()->setFocus();
    for (int i = 0; i < std::abs(steps); ++i) {
      QTest::keyClick(form->order(), steps > 0 ? Qt::Key_Up : Qt::Key_Down);
    }
    // A line edit doesn't use up Return, so the key reaches the dialog and presses its default
    // button, which is Save.
    QTest::keyClick(form->nameField(), Qt::Key_Return);
    QTRY_VERIFY(alive.isNull());
    // The form can be gone before the client has seen the call, so the call is waited for
    // separately.
    QVERIFY(rig.env.waitFor([&] { return rig.client(kAlpha)->callCount("saveDepartment") == 1; }));
    QCOMPARE(rig.client(kAlpha)->calls().filter("saveDepartment"), QStringList{call});
  }

  void returnDoesNothingWithoutName() {
    ManageRig rig;
    auto* form = new DepartmentEditDialog(*rig.model, kAlpha.key(), std::nullopt, &rig.host);
    form->open();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QVERIFY(!form->saveButton()->isEnabled());
    // Return goes to the default button, and a disabled button ignores it, so the form stays open.
    QTest::keyClick(form->nameField(), Qt::Key_Return);
    QVERIFY(form->isVisible());
    form->reject();
    // Gives a wrongly started save the time to reach the client; without it, the count of 0 could
    // be read too early.
    rig.env.settle();
    QCOMPARE(rig.client(kAlpha)->callCount("saveDepartment"), 0);
  }

  // Steps move within 0 to 999. A step towards the range from outside lands on the nearer end (-3
  // up gives 0, not -2), and a step further away changes nothing (1500 up stays 1500).
  void stepsStayInRange_data() {
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("direction");
    QTest::addColumn<qint64>("after");
    QTest::addColumn<bool>("upEnabled");
    QTest::addColumn<bool>("downEnabled");
    QTest::newRow("0 down") << qint64(0) << -1 << qint64(0) << true << false;
    QTest::newRow("999 up") << qint64(999) << +1 << qint64(999) << false << true;
    QTest::newRow("998 up") << qint64(998) << +1 << qint64(999) << false << true;
    QTest::newRow("1500 up") << qint64(1500) << +1 << qint64(1500) << false << true;
    QTest::newRow("1500 down") << qint64(1500) << -1 << qint64(999) << false << true;
    QTest::newRow("-3 up") << qint64(-3) << +1 << qint64(0) << true << false;
    // The two int64 limits check that stepping from the extreme values neither overflows nor wraps
    // around: they land on 999 and 0.
    QTest::newRow("int64 max down")
        << std::numeric_limits<qint64>::max() << -1 << qint64(999) << false << true;
    QTest::newRow("int64 min up") << std::numeric_limits<qint64>::min() << +1 << qint64(0) << true
                                  << false;
  }
  void stepsStayInRange() {
    QFETCH(qint64, start);
    QFETCH(int, direction);
    QFETCH(qint64, after);
    QFETCH(bool, upEnabled);
    QFETCH(bool, downEnabled);
    varnel::app::views::OrderStepper stepper;
    stepper.setValue(start);
    (direction > 0 ? stepper.upButton() : stepper.downButton())->click();
    // Clicking a disabled button does nothing, so in rows such as "0 down" or "1500 up" the click
    // alone would prove little. Calling step() checks that the range holds there as well.
    if (stepper.value() == start) stepper.step(direction);  // a disabled button: the key path
    QCOMPARE(stepper.value(), after);
    // Up is off from 999 upwards and down is off from 0 downwards, so at 1500 only down works and
    // at -3 only up.
    QCOMPARE(stepper.upButton()->isEnabled(), upEnabled);
    QCOMPARE(stepper.downButton()->isEnabled(), downEnabled);
  }

  void rowClicksDeleteAndMembers() {
    ManageRig rig;
    rig.client(kAlpha)->answer("listDepartments", QList<FfiDepartment>{department(5, "Vertrieb"),
                                                                       department(6, "Technik")});
    rig.client(kAlpha)->hold("listDepartmentMembers");
    auto* dialog = rig.open<DepartmentManagementDialog>();
    // "Mitglieder" opens the members at once, before they arrived.
    const QRect row = dialog->list()->visualRect(dialog->list()->model()->index(0, 0));
    // The row has two targets: a click inside membersRect() opens the members, while a click near
    // the left edge, as clickRow() does by default, opens the edit form.
    clickRow(dialog->list(), 0, dialog->delegate()->membersRect(row).center());
    auto* members = qobject_cast<DepartmentMembersDialog*>(dialog->child());
    QVERIFY(members);
    QCOMPARE(members->windowTitle(), QStringLiteral("Mitglieder: Vertrieb · Alpha"));
    QVERIFY(!members->loaded());
    QVERIFY(members->busy()->isVisible());
    QVERIFY(rig.client(kAlpha)->waitForCall("listDepartmentMembers"));
    QCOMPARE(rig.client(kAlpha)->calls().filter("listDepartmentMembers"),
             QStringList{"listDepartmentMembers(5)"});
    // The dialog is closed first and the reply released afterwards, so the reply arrives when the
    // dialog that waited for it has been dismissed.
    members->reject();
    rig.client(kAlpha)->release("listDepartmentMembers");
    rig.env.settle();

    // Delete key: at once, the row stays until the reload.
    rig.client(kAlpha)->answer("listDepartments", QList<FfiDepartment>{department(6, "Technik")});
    // With the delete held, the list can be checked between the key press and the reload: it must
    // still have 2 rows, although the next listing has only one.
    rig.client(kAlpha)->hold("deleteDepartment");
    dialog->list()->setFocus();
    // Delete acts on the current row, so one has to be chosen before the key is pressed.
    dialog->list()->setCurrentIndex(dialog->list()->model()->index(0, 0));
    QTest::keyClick(dialog->list(), Qt::Key_Delete);
    QVERIFY(rig.client(kAlpha)->waitForCall("deleteDepartment"));
    QCOMPARE(rows(dialog->list()), 2);
    rig.client(kAlpha)->release("deleteDepartment");
    QVERIFY(rig.env.waitFor([&] { return rows(dialog->list()) == 1; }));
    QCOMPARE(rig.client(kAlpha)->calls().filter("deleteDepartment"),
             QStringList{"deleteDepartment(5)"});
  }

  void membersLoadThenToggleAndSave() {
    ManageRig rig;
    rig.client(kAlpha)->hold("listDepartmentMembers");
    rig.client(kAlpha)->answer("listDepartmentMembers", kMembers);
    // The dialog is built directly here, without the management dialog, so the test starts the
    // load itself.
    rig.model->loadDeptMembers(5, kAlpha.key());
    auto* members =
        new DepartmentMembersDialog(*rig.model, kAlpha.key(), department(5, "Vertrieb"), &rig.host);
    QPointer<DepartmentMembersDialog> alive(members);
    members->open();
    QVERIFY(QTest::qWaitForWindowExposed(members));
    QVERIFY(members->busy()->isVisible());
    QVERIFY(!members->saveButton()->isEnabled());
    shot(members, QStringLiteral("department-members-loading"));
    // Return before the members arrived saves nothing.
    QTest::keyClick(members, Qt::Key_Return);
    QVERIFY(alive);
    rig.client(kAlpha)->release("listDepartmentMembers");
    QVERIFY(rig.env.waitFor([&] { return members->loaded(); }));
    QVERIFY(members->list()->isVisible());
    QVERIFY(members->saveButton()->isEnabled());
    QCOMPARE(rows(members->list()), 3);
    QCOMPARE(members->selected(), (QSet<int64_t>{1, 9}));  // 9 is not listed but stays
    shot(members, QStringLiteral("department-members"));

    // A toggle twice is no change; Space toggles too; `activated` does not.
    clickRow(members->list(), 1);
    clickRow(members->list(), 1);
    QCOMPARE(members->selected(), (QSet<int64_t>{1, 9}));
    // Row 2 is Carla, id 3. Space adds her to the selection, which shows that the keyboard toggles
    // the current row.
    members->list()->setCurrentIndex(members->list()->model()->index(2, 0));
    QTest::keyClick(members->list(), Qt::Key_Space);
    QCOMPARE(members->selected(), (QSet<int64_t>{1, 3, 9}));
    // Another load for this department keeps the checks as the user left them.
    rig.d().deptMembers = DepartmentMembersOf{kAlpha.key(), 5, kMembers};
    // The new load has no members at all. If the dialog took its checks from it again, the
    // selection would become empty and the comparison below would fail.
    rig.d().deptMembers->members.members.clear();
    rig.d().changed(&SessionModel::deptMembersChanged);
    QCOMPARE(members->selected(), (QSet<int64_t>{1, 3, 9}));
    // Return in the list saves.
    QTest::keyClick(members->list(), Qt::Key_Return);
    QTRY_VERIFY(alive.isNull());
    QVERIFY(rig.env.waitFor(
        [&] { return rig.client(kAlpha)->callCount("saveDepartmentMembers") == 1; }));
    // Agent 9 is saved too, though no row shows it. Sending only the checked rows would silently
    // remove that member.
    QCOMPARE(savedIds(*rig.client(kAlpha)), (QList<int64_t>{1, 3, 9}));
    QVERIFY(rig.client(kAlpha)
                ->calls()
                .filter("saveDepartmentMembers")
                .first()
                .startsWith("saveDepartmentMembers(5, "));
  }

  void uncheckingEverySavesAnEmptyList() {
    ManageRig rig;
    // Bernd is both the only member and the only row, so toggling row 0 leaves nothing selected.
    rig.client(kAlpha)->answer("listDepartmentMembers",
                               FfiDepartmentMembers{{agent(2, "Bernd")}, {agent(2, "Bernd")}});
    rig.model->loadDeptMembers(5, kAlpha.key());
    // On the heap: the dialog deletes itself when the save closes it.
    auto* members =
        new DepartmentMembersDialog(*rig.model, kAlpha.key(), department(5, "V"), &rig.host);
    QVERIFY(rig.env.waitFor([&] { return members->loaded(); }));
    members->toggle(members->list()->model()->index(0, 0));
    members->saveButton()->click();
    QVERIFY(rig.env.waitFor(
        [&] { return rig.client(kAlpha)->callCount("saveDepartmentMembers") == 1; }));
    // Nothing follows the comma, but the call is made: an empty selection is a valid save and not
    // a reason to skip it.
    QCOMPARE(rig.client(kAlpha)->calls().filter("saveDepartmentMembers"),
             QStringList{"saveDepartmentMembers(5, )"});
  }

  void staysDisabledWithoutItsOwnMembers_data() {
    QTest::addColumn<int>("situation");
    QTest::newRow("failed load") << 0;
    QTest::newRow("late reply for another department") << 1;
    QTest::newRow("members of another account") << 2;
  }
  void staysDisabledWithoutItsOwnMembers() {
    QFETCH(int, situation);
    ManageRig rig;
    // The dialog's own load fails in all three situations, so whatever members it could show come
    // from the state set by hand below.
    rig.client(kAlpha)->fail("listDepartmentMembers", FfiApiError(FfiApiError::Kind::Server, "x"));
    rig.model->loadDeptMembers(5, kAlpha.key());
    DepartmentMembersDialog members(*rig.model, kAlpha.key(), department(5, "V"), &rig.host);
    members.show();
    // Lets the failure arrive first, so that it can't come in after the state set below and
    // disturb it.
    rig.env.settle();
    if (situation > 0) {
      // Each case differs from the dialog in one part only: situation 1 has the right account but
      // department 6, situation 2 has department 5 but the other account. The dialog therefore has
      // to compare both.
      rig.d().deptMembers = DepartmentMembersOf{situation == 1 ? kAlpha.key() : kBeta.key(),
                                                situation == 1 ? 6 : 5, kMembers};
      rig.d().changed(&SessionModel::deptMembersChanged);
    }
    QVERIFY(!members.loaded());
    QVERIFY(!members.saveButton()->isEnabled());
    QVERIFY(members.busy()->isVisible());
    members.saveButton()->click();
    QTest::keyClick(&members, Qt::Key_Return);
    rig.env.settle();
    QCOMPARE(rig.client(kAlpha)->callCount("saveDepartmentMembers"), 0);
  }

  void staysWithTheAccountItWasOpenedFor() {
    ManageRig rig;
    rig.client(kAlpha)->answer("listDepartments", QList<FfiDepartment>{department(5, "Vertrieb")});
    rig.client(kAlpha)->answer("listDepartmentMembers", kMembers);
    auto* dialog = rig.open<DepartmentManagementDialog>();
    // The dialog was opened for Alpha, and now Beta becomes the account the model resolves to. A
    // dialog that asked the model for the current account at each action would send its calls to
    // Beta from here on.
    rig.openConversationOf(kBeta);
    QCOMPARE(rig.model->resolvedKey(), std::optional(kBeta.key()));
    clickRow(dialog->list(), 0);
    auto* form = qobject_cast<DepartmentEditDialog*>(dialog->child());
    QVERIFY(form);
    QPointer<DepartmentEditDialog> saving = form;
    form->saveButton()->click();
    // The form may be hidden or already deleted at this point, and the QPointer makes both cases
    // safe to test.
    QVERIFY(rig.env.waitFor([&] { return saving.isNull() || !saving->isVisible(); }));
    dialog->openMembers(dialog->list()->model()->index(0, 0));
    auto* members = qobject_cast<DepartmentMembersDialog*>(dialog->child());
    QVERIFY(rig.env.waitFor([&] { return members->loaded(); }));
    members->saveButton()->click();
    dialog->deleteRow(dialog->list()->model()->index(0, 0));
    rig.env.settle();
    // Covers edit, load, save and delete in one go. The count of 1 for "saveDepartment" relies on
    // callCount() matching whole method names, because "saveDepartmentMembers" begins with the
    // same text and was called too.
    for (const char* call :
         {"saveDepartment", "listDepartmentMembers", "saveDepartmentMembers", "deleteDepartment"}) {
      QCOMPARE(rig.client(kAlpha)->callCount(call), 1);
      QCOMPARE(rig.client(kBeta)->callCount(call), 0);
    }
  }
};

// Supplies main() with a QApplication and runs the private slots as tests. The moc file has to be
// included after it because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(DepartmentManagementTest)
#include "tst_department_management.moc"

// A failed save or delete in the management dialogs, against the real core and the fake support
// server: the form (an edit form or the members) stays with its input and the server's error,
// and closes once a save works.
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "server_sign_in.h"
#include "view_test_support.h"
#include "views/manage/canned_edit.h"
#include "views/manage/canned_management.h"
#include "views/manage/department_edit.h"
#include "views/manage/department_management.h"
#include "views/manage/department_members.h"

using namespace varnel::testing;
using varnel::app::views::CannedEditDialog;
using varnel::app::views::CannedManagementDialog;
using varnel::app::views::DepartmentEditDialog;
using varnel::app::views::DepartmentManagementDialog;
using varnel::app::views::DepartmentMembersDialog;

namespace {

// Runs one failure scenario over canned responses, departments and department members by hiding
// each dialog behind a Sheet of callables. A fault scripted for one server action makes the save
// or delete fail, the test checks what stays on screen, then lifts the fault and repeats the same
// action until it works. The builders' lambdas look the form up at each call, so they may run only
// while a form is open. The order counts: the list must be loaded before the fault is scripted,
// and a form must be ready before it is filled.
const QString kError = QStringLiteral("Die Datenbank ist gerade nicht erreichbar.");

// One management dialog with one of its forms, seen the same way.
struct Sheet {
  // Goes null by itself once the dialog is destroyed, so the delete that ends each test does
  // nothing for a dialog that is already gone.
  QPointer<QDialog> dialog;
  QListView* list = nullptr;
  QLabel* error = nullptr;
  // Opens the form (a new entry's, or the first row's members); it is ready once `ready` holds.
  std::function<void()> open;
  // An edit form can be filled as soon as it is open, hence the default; membersSheet replaces it
  // because its list of agents has to load first.
  std::function<bool()> ready = [] { return true; };
  // The open form, its error line, its "Speichern" and what the agent put in.
  std::function<QDialog*()> editor;
  // This and the two accessors below go through the open form without a null check, so they must
  // not be called once it has closed.
  std::function<QLabel*()> editorError;
  std::function<QPushButton*()> save;
  // A text snapshot of the form, taken after fill() and compared again after the failed save.
  std::function<QString()> input;
  // Puts a change into the form.
  std::function<void()> fill;
  // Whether the list or the server shows the saved input.
  std::function<bool()> shown;
};

Sheet cannedSheet(varnel::app::model::SessionModel& model, QWidget* host) {
  auto* dialog = new CannedManagementDialog(model, host);
  // The braces fill the first three members in the order of their declaration (dialog, list,
  // error); moving those fields in Sheet would break this line and its two counterparts below.
  Sheet s{dialog, dialog->list(), dialog->errorLabel()};
  s.open = [dialog] { QTest::mouseClick(dialog->addButton(), Qt::LeftButton); };
  s.editor = [dialog]() -> QDialog* { return dialog->editor(); };
  s.editorError = [dialog] { return dialog->editor()->errorLabel(); };
  s.save = [dialog] { return dialog->editor()->saveButton(); };
  // The shortcut alone stands for the three filled fields when the input is compared.
  s.input = [dialog] { return dialog->editor()->shortcutField()->text(); };
  s.fill = [dialog] {
    typeText(dialog->editor()->shortcutField(), QStringLiteral("/gruss"));
    typeText(dialog->editor()->titleField(), QStringLiteral("Gruß"));
    typeText(dialog->editor()->bodyField(), QStringLiteral("Schöne Grüße"));
  };
  // The test starts from two listed entries, so the saved one makes three.
  s.shown = [dialog] { return dialog->list()->model()->rowCount() == 3; };
  return s;
}

Sheet departmentSheet(varnel::app::model::SessionModel& model, QWidget* host) {
  auto* dialog = new DepartmentManagementDialog(model, host);
  Sheet s{dialog, dialog->list(), dialog->errorLabel()};
  // Gives null while no child is open and also when the child is another kind of form, since the
  // cast checks the type.
  const auto form = [dialog] { return qobject_cast<DepartmentEditDialog*>(dialog->child()); };
  s.open = [dialog] { QTest::mouseClick(dialog->addButton(), Qt::LeftButton); };
  s.editor = [form]() -> QDialog* { return form(); };
  s.editorError = [form] { return form()->errorLabel(); };
  s.save = [form] { return form()->saveButton(); };
  s.input = [form] { return form()->nameField()->text(); };
  s.fill = [form] { typeText(form()->nameField(), QStringLiteral("Rückgabe")); };
  s.shown = [dialog] { return dialog->list()->model()->rowCount() == 3; };
  return s;
}

// The checked agents, as text.
QString checks(const QSet<int64_t>& selected) {
  // A QSet has no fixed order, so the ids are sorted first: equal sets then give equal text, and
  // {3, 1, 2} becomes "1 2 3".
  QList<int64_t> ids(selected.begin(), selected.end());
  std::sort(ids.begin(), ids.end());
  QStringList out;
  for (int64_t id : ids) out.append(QString::number(id));
  return out.join(u' ');
}

Sheet membersSheet(varnel::app::model::SessionModel& model, QWidget* host,
                   const FakeServer& server) {
  auto* dialog = new DepartmentManagementDialog(model, host);
  Sheet s{dialog, dialog->list(), dialog->errorLabel()};
  const auto form = [dialog] { return qobject_cast<DepartmentMembersDialog*>(dialog->child()); };
  // Takes the first row's index, so the list must be loaded before this is called.
  s.open = [dialog] { dialog->openMembers(dialog->list()->model()->index(0, 0)); };
  // The form is tested first, as loaded() must not be called through a null pointer.
  s.ready = [form] { return form() && form()->loaded(); };
  s.editor = [form]() -> QDialog* { return form(); };
  s.editorError = [form] { return form()->errorLabel(); };
  s.save = [form] { return form()->saveButton(); };
  s.input = [form] { return checks(form()->selected()); };
  // One toggle of the third agent has to turn the selection into the set that `shown` expects, 1 2
  // 3.
  s.fill = [form] { form()->toggle(form()->list()->model()->index(2, 0)); };
  // A change of members adds no row to the list, so the proof is the body of the newest request,
  // which after the retry is the retry's own. The server is held by reference and must outlive the
  // sheet; back() needs at least one request to have arrived.
  s.shown = [&server] {
    const nlohmann::json body = server.requests_for("save_department_members").back().json_body();
    QSet<int64_t> saved;
    for (const auto& id : body.at("user_ids")) saved.insert(id.get<int64_t>());
    return checks(saved) == QStringLiteral("1 2 3");
  };
  return s;
}

}  // namespace

class ManageFailuresTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The action is the server's name for the request: it selects what the fault hits, which
  // requests are counted at the end and how the screenshot is called.
  void staysOpenUntilItWorks_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("save");  // else a delete
    QTest::addColumn<QString>("action");
    QTest::newRow("canned response, save") << "canned" << true << "save_canned";
    QTest::newRow("canned response, delete") << "canned" << false << "delete_canned";
    QTest::newRow("department, save") << "department" << true << "save_department";
    QTest::newRow("department, delete") << "department" << false << "delete_department";
    QTest::newRow("department members, save") << "members" << true << "save_department_members";
  }
  void staysOpenUntilItWorks() {
    QFETCH(QString, dialog);
    QFETCH(bool, save);
    QFETCH(QString, action);
    FakeServer server(FakeServerOptions{.relay = false});
    ServerSignIn s(server, QStringLiteral("anna"), 1);
    QVERIFY(s.waitForMain());
    QWidget host;
    host.resize(560, 620);
    host.show();
    // Any name other than "canned" and "department" ends up at the members sheet.
    Sheet sheet = dialog == "canned"       ? cannedSheet(*s.model, &host)
                  : dialog == "department" ? departmentSheet(*s.model, &host)
                                           : membersSheet(*s.model, &host, server);
    sheet.dialog->open();
    // Both rows have to be there first: the later counts of 3 and 1 start from this 2, and the
    // first row is opened or deleted by its index.
    QVERIFY(s.env.waitFor([&] { return sheet.list->model()->rowCount() == 2; }, 20000));
    // The fault names this row's action alone, so other requests are not its target.
    server.script_fault(
        action.toStdString(),
        {{"kind", "status"}, {"status", 500}, {"error", kError.toStdString()}, {"times", -1}});

    if (save) {
      sheet.open();
      // A plain pointer would dangle after the successful save if the dialog deletes its form; the
      // QPointer turns null instead, which the wait for closing relies on.
      QPointer<QDialog> form = sheet.editor();
      QVERIFY(form);
      QVERIFY(s.env.waitFor(sheet.ready, 20000));
      sheet.fill();
      // Read back from the form, so the later comparison is between two readings of the same field
      // and not with the typed literals.
      const QString typed = sheet.input();
      QTest::mouseClick(sheet.save(), Qt::LeftButton);
      // Checked without a wait, so the click itself has to disable the button, before any answer
      // arrives.
      QVERIFY(!sheet.save()->isEnabled());  // no second save while one runs
      QVERIFY(s.env.waitFor([&] { return sheet.editorError()->isVisible(); }, 20000));
      QVERIFY(form && form->isVisible());
      QCOMPARE(sheet.editorError()->text(), kError);
      QCOMPARE(sheet.input(), typed);
      QVERIFY(sheet.save()->isEnabled());
      QVERIFY(!s.model->errorMessage());  // told in the form, not behind it
      saveScreenshot(form, QStringLiteral("manage-save-failed-") + action);

      server.clear_faults();
      QTest::mouseClick(sheet.save(), Qt::LeftButton);
      // A form that was destroyed and one that was merely hidden both count as closed.
      QVERIFY(s.env.waitFor([&] { return form.isNull() || !form->isVisible(); }, 20000));
      // Waited for separately, as the form may close before the reloaded list shows the new entry.
      QVERIFY(s.env.waitFor(sheet.shown, 20000));
    } else {
      // The key press goes to the list and works on its current row, so both focus and current
      // index are set first.
      sheet.list->setFocus();
      sheet.list->setCurrentIndex(sheet.list->model()->index(0, 0));
      QTest::keyClick(sheet.list, Qt::Key_Delete);
      QVERIFY(s.env.waitFor([&] { return sheet.error->isVisible(); }, 20000));
      QCOMPARE(sheet.error->text(), kError);
      // The failed delete must not take the row out of the list ahead of the server's answer.
      QCOMPARE(sheet.list->model()->rowCount(), 2);
      QVERIFY(sheet.dialog->isVisible());
      QVERIFY(!s.model->errorMessage());
      saveScreenshot(sheet.dialog, QStringLiteral("manage-delete-failed-") + action);

      server.clear_faults();
      // Nothing is selected again here: the current row has to have survived the failure for this
      // second key press to work.
      QTest::keyClick(sheet.list, Qt::Key_Delete);
      QVERIFY(!sheet.error->isVisible());  // a new try clears the old error
      QVERIFY(s.env.waitFor([&] { return sheet.list->model()->rowCount() == 1; }, 20000));
      // Checked again after the answer, so a successful delete must not bring the line back.
      QVERIFY(!sheet.error->isVisible());
    }
    // At least one failed and one successful request must have reached the server.
    QVERIFY(server.requests_for(action.toStdString()).size() >= 2);
    QVERIFY(!s.model->errorMessage());
    delete sheet.dialog.data();
  }

  // Closed before the answer: the failure is not lost, it goes to the main window's message.
  void aClosedFormLeavesTheErrorToTheWindow() {
    FakeServer server(FakeServerOptions{.relay = false});
    ServerSignIn s(server, QStringLiteral("anna"), 1);
    QVERIFY(s.waitForMain());
    QWidget host;
    host.show();
    Sheet sheet = cannedSheet(*s.model, &host);
    sheet.dialog->open();
    // The delay holds the answer back for 300 ms, so that the form is rejected while its save is
    // still running.
    server.script_fault("save_canned", {{"kind", "status"},
                                        {"status", 500},
                                        {"error", kError.toStdString()},
                                        {"times", -1},
                                        {"delay_ms", 300}});
    // The list is not waited for: a new entry's form opens from the add button and needs no row.
    sheet.open();
    sheet.fill();
    QTest::mouseClick(sheet.save(), Qt::LeftButton);
    QPointer<QDialog> form = sheet.editor();
    form->reject();  // "Abbrechen" while the save runs
    // The message is an optional, so it must hold a value before the next line dereferences it.
    QVERIFY(s.env.waitFor([&] { return s.model->errorMessage().has_value(); }, 20000));
    QCOMPARE(*s.model->errorMessage(), kError);
    delete sheet.dialog.data();
  }
};

QTEST_MAIN(ManageFailuresTest)
#include "tst_manage_failures.moc"

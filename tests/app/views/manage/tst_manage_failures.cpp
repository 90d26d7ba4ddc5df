// A failed save or delete in the management dialogs, against the real core and the fake support
// server: the form stays with its input and the server's error, and closes once a save works.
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

using namespace varnel::testing;
using varnel::app::views::CannedEditDialog;
using varnel::app::views::CannedManagementDialog;
using varnel::app::views::DepartmentEditDialog;
using varnel::app::views::DepartmentManagementDialog;

namespace {

const QString kError = QStringLiteral("Die Datenbank ist gerade nicht erreichbar.");

void type(QWidget* widget, const QString& text) {
  widget->setFocus();
  for (const QChar c : text) {
    QTest::sendKeyEvent(QTest::KeyAction::Click, widget, Qt::Key_unknown, QString(c),
                        Qt::NoModifier);
  }
}

// One management dialog of either kind, seen the same way.
struct Sheet {
  QPointer<QDialog> dialog;
  QListView* list = nullptr;
  QToolButton* add = nullptr;
  QLabel* error = nullptr;
  // The open edit form, its error line, its "Speichern" and what its first field holds.
  std::function<QDialog*()> editor;
  std::function<QLabel*()> editorError;
  std::function<QPushButton*()> save;
  std::function<QString()> firstField;
  // Fills a new entry's form.
  std::function<void()> fill;
};

Sheet cannedSheet(varnel::app::model::SessionModel& model, QWidget* host) {
  auto* dialog = new CannedManagementDialog(model, host);
  Sheet s{dialog, dialog->list(), dialog->addButton(), dialog->errorLabel()};
  s.editor = [dialog]() -> QDialog* { return dialog->editor(); };
  s.editorError = [dialog] { return dialog->editor()->errorLabel(); };
  s.save = [dialog] { return dialog->editor()->saveButton(); };
  s.firstField = [dialog] { return dialog->editor()->shortcutField()->text(); };
  s.fill = [dialog] {
    type(dialog->editor()->shortcutField(), QStringLiteral("/gruss"));
    type(dialog->editor()->titleField(), QStringLiteral("Gruß"));
    type(dialog->editor()->bodyField(), QStringLiteral("Schöne Grüße"));
  };
  return s;
}

Sheet departmentSheet(varnel::app::model::SessionModel& model, QWidget* host) {
  auto* dialog = new DepartmentManagementDialog(model, host);
  Sheet s{dialog, dialog->list(), dialog->addButton(), dialog->errorLabel()};
  const auto form = [dialog] { return qobject_cast<DepartmentEditDialog*>(dialog->child()); };
  s.editor = [form]() -> QDialog* { return form(); };
  s.editorError = [form] { return form()->errorLabel(); };
  s.save = [form] { return form()->saveButton(); };
  s.firstField = [form] { return form()->nameField()->text(); };
  s.fill = [form] { type(form()->nameField(), QStringLiteral("Rückgabe")); };
  return s;
}

}  // namespace

class ManageFailuresTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void staysOpenUntilItWorks_data() {
    QTest::addColumn<bool>("departments");
    QTest::addColumn<bool>("save");  // else a delete
    QTest::addColumn<QString>("action");
    QTest::newRow("canned response, save") << false << true << "save_canned";
    QTest::newRow("canned response, delete") << false << false << "delete_canned";
    QTest::newRow("department, save") << true << true << "save_department";
    QTest::newRow("department, delete") << true << false << "delete_department";
  }
  void staysOpenUntilItWorks() {
    QFETCH(bool, departments);
    QFETCH(bool, save);
    QFETCH(QString, action);
    FakeServer server(FakeServerOptions{.relay = false});
    ServerSignIn s(server, QStringLiteral("anna"), 1);
    QVERIFY(s.waitForMain());
    QWidget host;
    host.resize(560, 620);
    host.show();
    Sheet sheet = departments ? departmentSheet(*s.model, &host) : cannedSheet(*s.model, &host);
    sheet.dialog->open();
    QVERIFY(s.env.waitFor([&] { return sheet.list->model()->rowCount() == 2; }, 20000));
    server.script_fault(
        action.toStdString(),
        {{"kind", "status"}, {"status", 500}, {"error", kError.toStdString()}, {"times", -1}});

    if (save) {
      QTest::mouseClick(sheet.add, Qt::LeftButton);
      QPointer<QDialog> form = sheet.editor();
      QVERIFY(form);
      sheet.fill();
      const QString typed = sheet.firstField();
      QTest::mouseClick(sheet.save(), Qt::LeftButton);
      QVERIFY(!sheet.save()->isEnabled());  // no second save while one runs
      QVERIFY(s.env.waitFor([&] { return sheet.editorError()->isVisible(); }, 20000));
      QVERIFY(form && form->isVisible());
      QCOMPARE(sheet.editorError()->text(), kError);
      QCOMPARE(sheet.firstField(), typed);
      QVERIFY(sheet.save()->isEnabled());
      QVERIFY(!s.model->errorMessage());  // told in the form, not behind it
      saveScreenshot(form, QStringLiteral("manage-save-failed-") + action);

      server.clear_faults();
      QTest::mouseClick(sheet.save(), Qt::LeftButton);
      QVERIFY(s.env.waitFor([&] { return form.isNull() || !form->isVisible(); }, 20000));
      QVERIFY(s.env.waitFor([&] { return sheet.list->model()->rowCount() == 3; }, 20000));
    } else {
      sheet.list->setFocus();
      sheet.list->setCurrentIndex(sheet.list->model()->index(0, 0));
      QTest::keyClick(sheet.list, Qt::Key_Delete);
      QVERIFY(s.env.waitFor([&] { return sheet.error->isVisible(); }, 20000));
      QCOMPARE(sheet.error->text(), kError);
      QCOMPARE(sheet.list->model()->rowCount(), 2);
      QVERIFY(sheet.dialog->isVisible());
      QVERIFY(!s.model->errorMessage());
      saveScreenshot(sheet.dialog, QStringLiteral("manage-delete-failed-") + action);

      server.clear_faults();
      QTest::keyClick(sheet.list, Qt::Key_Delete);
      QVERIFY(!sheet.error->isVisible());  // a new try clears the old error
      QVERIFY(s.env.waitFor([&] { return sheet.list->model()->rowCount() == 1; }, 20000));
      QVERIFY(!sheet.error->isVisible());
    }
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
    server.script_fault("save_canned", {{"kind", "status"},
                                        {"status", 500},
                                        {"error", kError.toStdString()},
                                        {"times", -1},
                                        {"delay_ms", 300}});
    QTest::mouseClick(sheet.add, Qt::LeftButton);
    sheet.fill();
    QTest::mouseClick(sheet.save(), Qt::LeftButton);
    QPointer<QDialog> form = sheet.editor();
    form->reject();  // "Abbrechen" while the save runs
    QVERIFY(s.env.waitFor([&] { return s.model->errorMessage().has_value(); }, 20000));
    QCOMPARE(*s.model->errorMessage(), kError);
    delete sheet.dialog.data();
  }
};

QTEST_MAIN(ManageFailuresTest)
#include "tst_manage_failures.moc"

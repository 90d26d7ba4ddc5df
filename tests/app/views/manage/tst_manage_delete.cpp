// Deleting in the management lists by the Delete key: one press, one entry, whatever comes
// before the reload or after it.
#include <QApplication>
#include <QKeyEvent>
#include <QListView>

#include "manage_rig.h"
#include "views/manage/canned_management.h"
#include "views/manage/department_management.h"

using namespace varnel::testing;
using varnel::app::bindings::FfiCannedResponse;
using varnel::app::bindings::FfiDepartment;
using varnel::app::views::CannedManagementDialog;
using varnel::app::views::DepartmentManagementDialog;
using varnel::app::views::ListDialog;

namespace {

// One of the two management lists, its server's list and its delete calls.
struct Sheet {
  QString list;    // the client method that lists
  QString remove;  // the client method that deletes
  ListDialog* dialog = nullptr;

  Sheet(ManageRig& rig, const QString& kind) {
    if (kind == "canned") {
      list = QStringLiteral("listCanned");
      remove = QStringLiteral("deleteCanned");
    } else {
      list = QStringLiteral("listDepartments");
      remove = QStringLiteral("deleteDepartment");
    }
    answer(rig, kind, {1, 2, 3});
    if (kind == "canned") {
      dialog = rig.open<CannedManagementDialog>();
    } else {
      dialog = rig.open<DepartmentManagementDialog>();
    }
  }
  // What the server lists from now on.
  void answer(ManageRig& rig, const QString& kind, const QList<int64_t>& ids) const {
    if (kind == "canned") {
      QList<FfiCannedResponse> rows;
      for (int64_t id : ids) rows.append(canned(id, QStringLiteral("/k%1").arg(id)));
      rig.client(kAlpha)->answer(list, rows);
    } else {
      QList<FfiDepartment> rows;
      for (int64_t id : ids) rows.append(department(id, QStringLiteral("Abteilung %1").arg(id)));
      rig.client(kAlpha)->answer(list, rows);
    }
  }
  QListView* view() const { return dialog->list(); }
  int rows() const { return view()->model()->rowCount(); }
  QStringList deletes(ManageRig& rig) const { return rig.client(kAlpha)->calls().filter(remove); }
};

// Delete held down: the window system repeats the press.
void repeatDelete(QWidget* target, int times) {
  for (int i = 0; i < times; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(target, &press);
  }
}

}  // namespace

class ManageDeleteTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void onePressDeletesOneEntry_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("second");  // when the second press comes
    for (const char* kind : {"canned", "department"}) {
      for (const char* second : {"in flight", "held down", "after the reload"}) {
        QTest::addRow("%s, %s", kind, second) << kind << second;
      }
    }
  }
  void onePressDeletesOneEntry() {
    QFETCH(QString, kind);
    QFETCH(QString, second);
    ManageRig rig;
    Sheet sheet(rig, kind);
    QCOMPARE(sheet.rows(), 3);
    QListView* list = sheet.view();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));  // the agent's choice
    sheet.answer(rig, kind, {2, 3});
    const QString method = sheet.remove;
    rig.client(kAlpha)->hold(method);
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(rig.client(kAlpha)->waitForCall(method));
    if (second == "in flight") QTest::keyClick(list, Qt::Key_Delete);
    if (second == "held down") repeatDelete(list, 5);
    rig.client(kAlpha)->release(method);
    QVERIFY(rig.env.waitFor([&] { return sheet.rows() == 2; }));
    if (second == "after the reload") QTest::keyClick(list, Qt::Key_Delete);
    rig.env.settle();
    QCOMPARE(sheet.deletes(rig), QStringList{method + "(1)"});
    QCOMPARE(sheet.rows(), 2);
    // The reload took the chosen row away: no row is current until the agent chooses one.
    QVERIFY(!list->currentIndex().isValid());

    // The agent chooses the next row by the keyboard, and Delete deletes that one.
    sheet.answer(rig, kind, {3});
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(rig.env.waitFor([&] { return sheet.rows() == 1; }));
    QCOMPARE(sheet.deletes(rig), (QStringList{method + "(1)", method + "(2)"}));
  }
};

QTEST_MAIN(ManageDeleteTest)
#include "tst_manage_delete.moc"

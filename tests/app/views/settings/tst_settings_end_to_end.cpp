// The program against the fake support server: the settings window by Ctrl+, and the management
// of canned responses, a department and its members, each seen in the server's state.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "model/session_model.h"
#include "model_probe.h"
#include "platform/keychain.h"
#include "platform/secret_service_keychain.h"
#include "program/program_environment.h"
#include "testing/fake_server.h"
#include "view_test_support.h"
#include "views/manage/canned_edit.h"
#include "views/manage/canned_management.h"
#include "views/manage/department_edit.h"
#include "views/manage/department_management.h"
#include "views/manage/department_members.h"
#include "views/settings/settings_view.h"
#include "views/shell/main_window.h"
#include "views/shell/shell.h"

using namespace varnel::app;
using namespace varnel::testing;
using nlohmann::json;

namespace {

// Asks the server anew on each call, so a check repeated by QTRY_ sees what changed in between.
json state(const FakeServer& server) {
  return server.control_get("/__control/state").at("state");
}

// The canned response with this shortcut in the server's state, or null.
json cannedWith(const FakeServer& server, const std::string& shortcut) {
  // The snapshot is held in a local because `at` hands out references into it. Looping straight
  // over state(server).at("canned") would leave the loop reading a destroyed temporary.
  const json all = state(server);
  for (const auto& c : all.at("canned")) {
    if (c.at("shortcut") == shortcut) return c;
  }
  // nullptr becomes JSON null, which the check after the deletion tests with is_null(). Where an
  // entry is expected, calling `at` on null throws, so a missing one cannot pass unnoticed.
  return nullptr;
}

// Compares the whole display text and returns the first match, or -1. Check the result before
// using it as a row, since index(-1, 0) is invalid.
int rowOf(QListView* list, const QString& text) {
  for (int row = 0; row < list->model()->rowCount(); ++row) {
    if (list->model()->index(row, 0).data().toString() == text) return row;
  }
  return -1;
}

// visualRect is in viewport coordinates, so the click goes to the viewport, 8 pixels in from the
// row's corner. An invalid row has an empty rectangle and would put the click at (8, 8) instead of
// failing.
void clickRow(QListView* list, int row) {
  const QRect rect = list->visualRect(list->model()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.topLeft() + QPoint(8, 8));
}

}  // namespace

// One long slot shares a server, a login and a shell, and each section builds on what the one
// before left behind. The dialogs are driven as an agent would drive them, and the result is then
// read from the server rather than from the widgets.
class SettingsEndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void manageThroughTheSettingsWindow() {
    FakeServer server;
    const QString baseUrl = QString::fromStdString(server.base_url());
    const auto token = server.control_post("/__control/token", {{"login", "anna"}});
    const QString key = baseUrl + QStringLiteral("#1");
    QTemporaryDir dir;
    {
      // The inner block destroys the QSettings, which writes its values to the file before
      // ProgramEnvironment opens the same path.
      QSettings settings(dir.filePath(QStringLiteral("support.conf")), QSettings::IniFormat);
      settings.setValue("support.accounts",
                        storeText({storedAccount(baseUrl, 1, QStringLiteral("Demo"))}, key));
    }
    platform::SecretServiceKeychain keychain;
    // The token is filed under the key of the stored account, base URL plus "#1", and before the
    // shell starts. That lets the shell reach its main phase without anyone signing in.
    QVERIFY(keychain.set(QString::fromStdString(token.at("token").get<std::string>()),
                         platform::tokenItemName(key)));
    program::ProgramEnvironment environment(dir.filePath(QStringLiteral("support.conf")));
    views::ShellOptions options;
    options.autostartDirectory = dir.filePath(QStringLiteral("autostart"));
    views::Shell shell(environment.env(), options);
    shell.start();
    QTRY_VERIFY_WITH_TIMEOUT(shell.model().phase() == model::SessionModel::Phase::main, 30000);
    // The profile is waited for separately from the phase, because the management box checked
    // below depends on the permissions in it.
    QTRY_VERIFY_WITH_TIMEOUT(shell.model().me().has_value(), 20000);

    // Ctrl+, opens the settings window.
    auto& window = shell.mainWindow();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY(shell.settingsWindow() && shell.settingsWindow()->isVisible());
    auto* settings = qobject_cast<views::SettingsView*>(shell.settingsWindow()->content());
    QVERIFY(settings);
    QVERIFY(settings->managementBox()->isVisible());
    saveScreenshot(shell.settingsWindow(), QStringLiteral("settings-end-to-end"));

    // A canned response created, edited and deleted.
    settings->cannedButton()->click();
    auto* canned = qobject_cast<views::CannedManagementDialog*>(settings->openDialog());
    QVERIFY(canned);
    QCOMPARE(canned->windowModality(), Qt::WindowModal);
    // The fake server starts with two canned responses. The later counts follow from that: 3 after
    // the creation, 2 again after the deletion.
    QTRY_COMPARE_WITH_TIMEOUT(canned->list()->model()->rowCount(), 2, 20000);
    canned->addButton()->click();
    auto* form = canned->editor();
    QVERIFY(form);
    QTest::keyClicks(form->shortcutField(), "/neu");
    QTest::keyClicks(form->titleField(), "Neu");
    QTest::keyClicks(form->bodyField(), "Hallo");
    // Return in the title field saves the new entry, while the edit further down uses the save
    // button, so both ways are covered.
    QTest::keyClick(form->titleField(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(canned->list()->model()->rowCount(), 3, 20000);
    // Read once, without a retry. This relies on the third row not appearing before the server has
    // stored the entry.
    QVERIFY(cannedWith(server, "/neu").at("body") == "Hallo");

    int row = -1;
    // The assignment inside the condition runs again on each retry and leaves the found row in
    // `row` for the click.
    QTRY_VERIFY((row = rowOf(canned->list(), "Neu")) >= 0);
    clickRow(canned->list(), row);
    form = canned->editor();
    QVERIFY(form);
    QCOMPARE(form->shortcutField()->text(), QStringLiteral("/neu"));
    form->titleField()->setText(QStringLiteral("Geändert"));
    form->saveButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(canned->list(), QStringLiteral("Geändert")) >= 0, 20000);
    QVERIFY(cannedWith(server, "/neu").at("title") == "Geändert");

    // The Delete key acts on the current row of the focused list, so both are set first, with the
    // row looked up by its new title.
    canned->list()->setFocus();
    canned->list()->setCurrentIndex(
        canned->list()->model()->index(rowOf(canned->list(), QStringLiteral("Geändert")), 0));
    QTest::keyClick(canned->list(), Qt::Key_Delete);
    QTRY_COMPARE_WITH_TIMEOUT(canned->list()->model()->rowCount(), 2, 20000);
    QVERIFY(cannedWith(server, "/neu").is_null());
    canned->doneButton()->click();
    // A cleared pointer and a hidden dialog both count as closed. The wait matters because the
    // view opens no second dialog while one is still open.
    QTRY_VERIFY(!settings->openDialog() || !settings->openDialog()->isVisible());

    // A department edited and its members saved.
    settings->departmentsButton()->click();
    auto* departments = qobject_cast<views::DepartmentManagementDialog*>(settings->openDialog());
    QVERIFY(departments);
    QTRY_COMPARE_WITH_TIMEOUT(departments->list()->model()->rowCount(), 2, 20000);
    const int support = rowOf(departments->list(), QStringLiteral("Support"));
    QVERIFY(support >= 0);
    clickRow(departments->list(), support);
    auto* edit = qobject_cast<views::DepartmentEditDialog*>(departments->child());
    QVERIFY(edit);
    edit->nameField()->setText(QStringLiteral("Kundendienst"));
    edit->descriptionField()->setText(QStringLiteral("Erste Hilfe"));
    edit->saveButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(departments->list(), QStringLiteral("Kundendienst")) >= 0,
                             20000);
    // Stays false if department 1 is missing from the state. The search goes by id because the
    // name is what was changed.
    bool renamed = false;
    const json after = state(server);
    for (const auto& d : after.at("departments")) {
      if (d.at("id") == 1)
        renamed = d.at("name") == "Kundendienst" && d.at("description") == "Erste Hilfe";
    }
    QVERIFY(renamed);

    // child() serves the edit form and the members dialog alike, so the form has to be gone before
    // the members dialog is looked up there.
    QTRY_VERIFY(!departments->child() || !departments->child()->isVisible());
    departments->openMembers(departments->list()->model()->index(
        rowOf(departments->list(), QStringLiteral("Kundendienst")), 0));
    auto* members = qobject_cast<views::DepartmentMembersDialog*>(departments->child());
    QVERIFY(members);
    QTRY_VERIFY_WITH_TIMEOUT(members->loaded(), 20000);
    // Members 1 and 2 are selected at first. Clicking the second row takes 2 out and clicking the
    // third brings 3 in, which leaves {1, 3}.
    QCOMPARE(members->selected(), (QSet<int64_t>{1, 2}));
    QTest::qWait(30);
    saveScreenshot(members, QStringLiteral("department-members-end-to-end"));
    clickRow(members->list(), 1);  // bernd out
    clickRow(members->list(), 2);  // clara in
    members->saveButton()->click();
    // The order of the stored members does not matter, so both are accepted. The department id is
    // a string here because JSON object keys are strings.
    QTRY_VERIFY_WITH_TIMEOUT(state(server).at("department_members").at("1") == json({1, 3}) ||
                                 state(server).at("department_members").at("1") == json({3, 1}),
                             20000);
    QVERIFY(!shell.model().errorMessage());
    shell.shutdown();
  }
};

QTEST_MAIN(SettingsEndToEndTest)
#include "tst_settings_end_to_end.moc"

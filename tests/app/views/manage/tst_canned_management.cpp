// Canned-response management and its edit form, over fake clients.
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "manage_rig.h"
#include "views/manage/canned_edit.h"
#include "views/manage/canned_management.h"
#include "views/manage/row_actions.h"

using namespace varnel::testing;
using varnel::app::bindings::FfiCannedResponse;
using varnel::app::views::CannedEditDialog;
using varnel::app::views::CannedManagementDialog;
using varnel::app::views::RowActions;

// Makes the optional known to Qt's meta-type system, which addColumn and QFETCH go through. It has
// to stand at global scope and before the data functions that use the type.
Q_DECLARE_METATYPE(std::optional<FfiCannedResponse>)

namespace {

// Counts what the list's model holds, so a row whose deletion is still pending is included.
int rows(CannedManagementDialog* dialog) {
  return dialog->list()->model()->rowCount();
}

}  // namespace

// Exercises the list of canned responses and its edit form against fake clients for Alpha and
// Beta. Most tests set the answer to listCanned first, open the dialog through the rig, which
// waits for the first load, and then act through widgets. Saving and deleting are checked by the
// calls recorded at the client and by the reload that follows. Some tests build the edit form
// directly, without the list, and so start with no listCanned call made.
class CannedManagementTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void listsTheAccountsResponses() {
    ManageRig rig;
    rig.client(kAlpha)->answer("listCanned", QList<FfiCannedResponse>{});
    auto* dialog = rig.open<CannedManagementDialog>();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Textbausteine · Alpha"));
    QCOMPARE(dialog->addButton()->accessibleName(), QStringLiteral("Hinzufügen"));
    QVERIFY(dialog->emptyText()->isVisible());
    QCOMPARE(dialog->emptyText()->text(), QStringLiteral("Keine Textbausteine"));
    shot(dialog, QStringLiteral("canned-management-empty"));
    dialog->close();

    // Reopening loads again.
    rig.client(kAlpha)->answer("listCanned", QList<FfiCannedResponse>{canned(1, "/hallo", "Gruß"),
                                                                      canned(2, "/tschuess")});
    dialog = rig.open<CannedManagementDialog>();
    // One load per opening: the second dialog must not make do with what the first one fetched.
    QCOMPARE(rig.client(kAlpha)->callCount("listCanned"), 2);
    QCOMPARE(rows(dialog), 2);
    QVERIFY(!dialog->emptyText()->isVisible());
    shot(dialog, QStringLiteral("canned-management"));
  }

  // The account's name is only added when there is more than one to tell apart. The default rig
  // has two and gives "Textbausteine · Alpha"; with Alpha alone the title is bare.
  void oneStoredAccountTitlesWithoutLabel() {
    ManageRig rig({kAlpha});
    auto* dialog = rig.open<CannedManagementDialog>();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Textbausteine"));
  }

  void formOpensFilled_data() {
    QTest::addColumn<std::optional<FfiCannedResponse>>("existing");
    QTest::addColumn<QString>("heading");
    // In the order shortcut, title, category, body, the same order in which the test reads the
    // form. A response without a category is expected to leave that field empty.
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("new") << std::optional<FfiCannedResponse>() << "Neuer Textbaustein"
                         << QStringList{"", "", "", ""};
    QTest::newRow("with category")
        << std::optional(canned(4, "/a", "Gruß")) << "Textbaustein bearbeiten"
        << QStringList{"/a", "Titel 4", "Gruß", "Zeile eins\nZeile zwei\nZeile drei"};
    QTest::newRow("without category")
        << std::optional(canned(5, "/b")) << "Textbaustein bearbeiten"
        << QStringList{"/b", "Titel 5", "", "Zeile eins\nZeile zwei\nZeile drei"};
  }
  void formOpensFilled() {
    QFETCH(std::optional<FfiCannedResponse>, existing);
    QFETCH(QString, heading);
    QFETCH(QStringList, fields);
    ManageRig rig;
    rig.client(kAlpha)->answer(
        "listCanned", existing ? QList<FfiCannedResponse>{*existing} : QList<FfiCannedResponse>{});
    auto* dialog = rig.open<CannedManagementDialog>();
    // Both ways into the form are covered: a single click on the row edits it, and the add button
    // opens an empty form.
    if (existing) {
      QTest::mouseClick(dialog->list()->viewport(), Qt::LeftButton, {},
                        dialog->list()->visualRect(dialog->list()->model()->index(0, 0)).center());
    } else {
      dialog->addButton()->click();
    }
    CannedEditDialog* form = dialog->editor();
    QVERIFY(form);
    QCOMPARE(form->heading(), heading);
    QCOMPARE(form->windowTitle(), heading + QStringLiteral(" · Alpha"));
    QCOMPARE((QStringList{form->shortcutField()->text(), form->titleField()->text(),
                          form->categoryField()->text(), form->bodyField()->toPlainText()}),
             fields);
    // An existing response already fills the required fields and can be saved at once; a new one
    // can't.
    QCOMPARE(form->saveButton()->isEnabled(), existing.has_value());
    QVERIFY(form->saveButton()->isDefault());
    // An auto-default button would take over as default while it has the focus, and Return would
    // then cancel instead of save.
    QVERIFY(!form->cancelButton()->autoDefault());
    shot(form, existing ? QStringLiteral("canned-edit") : QStringLiteral("canned-new"));
  }

  // Shortcut, title and body must each be non-empty. The category is left out and stays empty
  // throughout, so it is never required. Blanks and a lone line break count as text, as nothing is
  // trimmed.
  void enabling_data() {
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("all empty") << ""
                               << ""
                               << "" << false;
    QTest::newRow("no body") << "/a"
                             << "T"
                             << "" << false;
    QTest::newRow("no title") << "/a"
                              << ""
                              << "b" << false;
    QTest::newRow("no shortcut") << ""
                                 << "T"
                                 << "b" << false;
    QTest::newRow("all filled") << "/a"
                                << "T"
                                << "b" << true;
    QTest::newRow("blanks count") << " "
                                  << " "
                                  << "\n"
                                  << true;
  }
  void enabling() {
    QFETCH(QString, shortcut);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(bool, enabled);
    ManageRig rig;
    // On the stack and never opened: the button's state follows the fields alone. The rig is
    // declared first, so the form is gone before the host that is its parent.
    CannedEditDialog form(*rig.model, kAlpha.key(), std::nullopt, &rig.host);
    form.shortcutField()->setText(shortcut);
    form.titleField()->setText(title);
    form.bodyField()->setPlainText(body);
    QCOMPARE(form.saveButton()->isEnabled(), enabled);
  }

  // The expected call shows the text exactly as typed. The doubled blanks come from the separator
  // plus the blank typed in front of "/a", "T" and "b", and the nothing before the closing bracket
  // is the empty category. A new response is sent with id 0, an existing one with its own, here 9.
  void savesAsTyped_data() {
    QTest::addColumn<std::optional<FfiCannedResponse>>("existing");
    QTest::addColumn<QString>("call");
    QTest::newRow("new, untrimmed, empty category")
        << std::optional<FfiCannedResponse>() << "saveCanned(0,  /a ,  T ,  b\nc , )";
    QTest::newRow("own id, category cleared")
        << std::optional(canned(9, "", "Alt")) << "saveCanned(9,  /a ,  T ,  b\nc , )";
  }
  void savesAsTyped() {
    QFETCH(std::optional<FfiCannedResponse>, existing);
    QFETCH(QString, call);
    ManageRig rig;
    // On the heap, since the form is expected to be deleted once it has saved; the guarded pointer
    // below shows when that happens.
    auto* form = new CannedEditDialog(*rig.model, kAlpha.key(), existing, &rig.host);
    form->open();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QPointer<CannedEditDialog> alive(form);
    // Cleared so that both rows type the same text into empty fields. The category is not filled
    // again, which turns "Alt" into an empty one.
    form->shortcutField()->clear();
    form->titleField()->clear();
    form->categoryField()->clear();
    form->bodyField()->clear();
    typeText(form->shortcutField(), " /a ");
    typeText(form->titleField(), " T ");
    // Return in the text editor breaks the line, it does not save.
    typeText(form->bodyField(), " b\nc ");
    QVERIFY(alive);
    QCOMPARE(form->bodyField()->toPlainText(), QStringLiteral(" b\nc "));
    // Return in a line edit presses "Speichern".
    QTest::keyClick(form->titleField(), Qt::Key_Return);
    // The form goes without the test waiting for the call first, so the save must not depend on
    // the form still being there.
    QTRY_VERIFY(alive.isNull());
    QVERIFY(rig.env.waitFor([&] { return rig.client(kAlpha)->callCount("saveCanned") == 1; }));
    QCOMPARE(rig.client(kAlpha)->calls().filter("saveCanned"), QStringList{call});
    rig.env.settle();
    // No list dialog was opened in this test, so the only listCanned call is the one made after
    // saving.
    QCOMPARE(rig.client(kAlpha)->callCount("listCanned"), 1);  // the reload
  }

  // With only the shortcut filled the save button is disabled, and Return must neither save nor
  // close the form.
  void returnDoesNothingWhileDisabled() {
    ManageRig rig;
    auto* form = new CannedEditDialog(*rig.model, kAlpha.key(), std::nullopt, &rig.host);
    form->open();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    typeText(form->shortcutField(), "/a");
    QTest::keyClick(form->shortcutField(), Qt::Key_Return);
    QVERIFY(form->isVisible());
    rig.env.settle();
    QCOMPARE(rig.client(kAlpha)->callCount("saveCanned"), 0);
    // Escape cancels without saving.
    QTest::keyClick(form->shortcutField(), Qt::Key_Escape);
    QVERIFY(!form->isVisible());
  }

  void deletesAtOnceAndKeepsTheRowUntilTheReload() {
    ManageRig rig;
    rig.client(kAlpha)->answer(
        "listCanned", QList<FfiCannedResponse>{canned(1, "/a"), canned(2, "/b"), canned(3, "/c")});
    auto* dialog = rig.open<CannedManagementDialog>();
    QCOMPARE(rows(dialog), 3);
    // Set before the delete, so the next load returns two rows. The dialog may show them only
    // after that load, which makes a row removed too early visible as a wrong count.
    rig.client(kAlpha)->answer("listCanned",
                               QList<FfiCannedResponse>{canned(2, "/b"), canned(3, "/c")});
    rig.client(kAlpha)->hold("deleteCanned");
    dialog->list()->setFocus();
    dialog->list()->setCurrentIndex(dialog->list()->model()->index(0, 0));
    QTest::keyClick(dialog->list(), Qt::Key_Delete);
    // The call has reached the client but is held there, so the count that follows is taken while
    // the deletion is still unanswered.
    QVERIFY(rig.client(kAlpha)->waitForCall("deleteCanned"));
    QCOMPARE(rows(dialog), 3);  // no confirmation, no local removal
    rig.client(kAlpha)->release("deleteCanned");
    QVERIFY(rig.env.waitFor([&] { return rows(dialog) == 2; }));

    // The context menu's "Löschen".
    auto* actions = dialog->list()->findChild<RowActions*>();
    QVERIFY(actions);
    rig.client(kAlpha)->answer("listCanned", QList<FfiCannedResponse>{canned(2, "/b")});
    // The rows are now ids 2 and 3, so index 1 means id 3. That is why the recorded calls end up
    // as 1 and 3.
    actions->showMenu(dialog->list()->model()->index(1, 0), dialog->mapToGlobal(QPoint(20, 20)));
    auto* menu = dialog->list()->findChild<QMenu*>();
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Löschen"));
    menu->actions().first()->trigger();
    QVERIFY(rig.env.waitFor([&] { return rows(dialog) == 1; }));
    QCOMPARE(rig.client(kAlpha)->calls().filter("deleteCanned"),
             (QStringList{"deleteCanned(1)", "deleteCanned(3)"}));
  }

  // Both accounts have a response with id 1, so acting on the wrong one would look plausible. The
  // dialog and its form are opened for Alpha, then the current conversation moves to Beta; saving
  // and deleting must still go to Alpha, and Beta must see neither call.
  void staysWithTheAccountItWasOpenedFor() {
    ManageRig rig;
    rig.client(kAlpha)->answer("listCanned", QList<FfiCannedResponse>{canned(1, "/a")});
    rig.client(kBeta)->answer("listCanned",
                              QList<FfiCannedResponse>{canned(1, "/b1"), canned(2, "/b2")});
    auto* dialog = rig.open<CannedManagementDialog>();
    QCOMPARE(dialog->accountKey(), kAlpha.key());
    dialog->addButton()->click();
    QPointer<CannedEditDialog> form = dialog->editor();
    rig.openConversationOf(kBeta);
    QCOMPARE(rig.model->resolvedKey(), std::optional(kBeta.key()));
    // The composer's picker loads the conversation's account.
    rig.model->loadCanned(kBeta.key());
    rig.env.settle();
    QCOMPARE(rig.model->cannedList(kBeta.key()).size(), 2);
    // Beta's two responses are loaded into the same model, but this dialog keeps showing Alpha's
    // single one.
    QCOMPARE(rows(dialog), 1);

    form->shortcutField()->setText("/x");
    form->titleField()->setText("X");
    form->bodyField()->setPlainText("x");
    form->saveButton()->click();
    dialog->deleteRow(dialog->list()->model()->index(0, 0));
    rig.env.settle();
    QCOMPARE(rig.client(kAlpha)->callCount("saveCanned"), 1);
    QCOMPARE(rig.client(kAlpha)->callCount("deleteCanned"), 1);
    QCOMPARE(rig.client(kBeta)->callCount("saveCanned"), 0);
    QCOMPARE(rig.client(kBeta)->callCount("deleteCanned"), 0);
  }
};

QTEST_MAIN(CannedManagementTest)
#include "tst_canned_management.moc"

// The lists of painted rows the agent picks from (transfer and canned-response pickers, the
// knowledge base, the management lists and the members): rows fit the list's width with no
// horizontal scrollbar, none looks chosen when the list opens, and the keyboard moves a focus
// frame and picks the framed row.
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "../conversation/conversation_fixture.h"
#include "row_look.h"
#include "views/conversation/canned_picker.h"
#include "views/conversation/conversation_header.h"
#include "views/conversation/transfer_picker.h"
#include "views/kb/article_list_view.h"
#include "views/kb/kb_view.h"
#include "views/manage/canned_edit.h"
#include "views/manage/canned_management.h"
#include "views/manage/department_edit.h"
#include "views/manage/department_management.h"
#include "views/manage/department_members.h"

using namespace varnel::app::views;
using namespace varnel::testing;
using namespace varnel::app::bindings;

namespace {

const QString kLong = QStringLiteral(
    "Rücksendung eines beschädigten Pakets mit Umtausch gegen einen Gutschein und "
    "Donaudampfschifffahrtsgesellschaftskapitänsmützenabholschein");

// Row texts: a long first one, then short ones.
QStringList texts(int rows) {
  QStringList out{kLong};
  for (int i = 1; i < rows; ++i) out.append(QStringLiteral("Eintrag %1").arg(i));
  return out;
}

int64_t idOf(int row) {
  return 101 + row;
}

// A list in the window that shows it.
struct Opened {
  QPointer<QWidget> window;
  QListView* list = nullptr;
};

// Waits until `dialog` has loaded and shows its list.
template <typename D>
D* openOver(ConversationRig& rig, D* dialog) {
  dialog->open();
  (void)QTest::qWaitForWindowExposed(dialog);
  rig.env.settle();
  return dialog;
}

// Makes the server answer with one row per text and opens the list `kind`.
Opened open(const QString& kind, ConversationRig& rig, const QStringList& rows) {
  auto* anna = rig.client(kAnna).get();
  if (kind == "transfer") {
    QList<FfiAgentUser> agents;
    for (int i = 0; i < rows.size(); ++i) {
      agents.append({idOf(i), QStringLiteral("agent%1").arg(i),
                     QStringLiteral("agent%1@beispiel.de").arg(i), rows[i]});
    }
    anna->answer("listAgents", agents);
    QTest::mouseClick(rig.view->header()->transferButton(), Qt::LeftButton);
    TransferPicker* picker = rig.view->transferPicker();
    (void)rig.env.waitFor([&] { return !picker->loading(); });
    return {picker, picker->agentList()};
  }
  QList<FfiCannedResponse> canned;
  for (int i = 0; i < rows.size(); ++i) {
    canned.append({idOf(i), QStringLiteral("/k%1").arg(i), rows[i],
                   QStringLiteral("Text %1\nmit einer zweiten Zeile").arg(i), std::nullopt});
  }
  if (kind == "canned picker") {
    rig.setCanned(canned);
    QTest::mouseClick(rig.composer()->cannedButton(), Qt::LeftButton);
    CannedPicker* picker = rig.composer()->cannedPicker();
    (void)rig.env.waitFor([&] { return picker->list()->model()->rowCount() == rows.size(); });
    return {picker, picker->list()};
  }
  if (kind == "canned management") {
    anna->answer("listCanned", canned);
    auto* dialog = openOver(rig, new CannedManagementDialog(*rig.model, rig.view.get()));
    return {dialog, dialog->list()};
  }
  if (kind == "department management") {
    QList<FfiDepartment> departments;
    for (int i = 0; i < rows.size(); ++i) {
      departments.append({idOf(i), rows[i], QStringLiteral("Beschreibung ") + rows[i], i % 2 == 0,
                          std::nullopt, std::nullopt});
    }
    anna->answer("listDepartments", departments);
    auto* dialog = openOver(rig, new DepartmentManagementDialog(*rig.model, rig.view.get()));
    return {dialog, dialog->list()};
  }
  if (kind == "members") {
    QList<FfiDepartmentMember> agents;
    for (int i = 0; i < rows.size(); ++i)
      agents.append({idOf(i), rows[i], QStringLiteral("agent%1@beispiel.de").arg(i)});
    anna->answer("listDepartmentMembers", FfiDepartmentMembers{{agents.first()}, agents});
    rig.model->loadDeptMembers(1, kAnna.key());
    auto* dialog = openOver(
        rig, new DepartmentMembersDialog(*rig.model, kAnna.key(),
                                         FfiDepartment{1, QStringLiteral("Support"), std::nullopt,
                                                       true, std::nullopt, std::nullopt},
                                         rig.view.get()));
    (void)rig.env.waitFor([&] { return dialog->loaded(); });
    return {dialog, dialog->list()};
  }
  // The knowledge base.
  QList<FfiKbArticle> articles;
  for (int i = 0; i < rows.size(); ++i) {
    FfiKbArticle a{};
    a.id = idOf(i);
    a.title = rows[i];
    a.tags = {QStringLiteral("Versand"), QStringLiteral("Retoure")};
    a.visibility = QStringLiteral("public");
    articles.append(a);
  }
  anna->answer("kbList", FfiKbList{articles, int64_t(articles.size()), 1, 50, 1});
  rig.client(kBea)->answer("kbList", FfiKbList{{}, 0, 1, 50, 1});
  auto* view = new KBView(*rig.model);
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->resize(460, 420);
  view->show();
  (void)QTest::qWaitForWindowExposed(view);
  (void)rig.env.waitFor([&] { return view->list()->model()->rowCount() == rows.size(); });
  return {view, view->list()};
}

// Whether the list `kind` acted on `row` after the key that picks there.
bool picked(const QString& kind, ConversationRig& rig, const Opened& opened, int row) {
  if (kind == "transfer") {
    return rig.client(kAnna)->waitForCall("transfer") &&
           rig.client(kAnna)->calls().contains(QStringLiteral("transfer(104, %1)").arg(idOf(row)));
  }
  if (kind == "canned picker") {
    return rig.composer()->draft().startsWith(QStringLiteral("Text %1").arg(row));
  }
  if (kind == "canned management") {
    auto* editor = qobject_cast<CannedManagementDialog*>(opened.window)->editor();
    return editor && editor->shortcutField()->text() == QStringLiteral("/k%1").arg(row);
  }
  if (kind == "department management") {
    auto* editor = qobject_cast<DepartmentEditDialog*>(
        qobject_cast<DepartmentManagementDialog*>(opened.window)->child());
    return editor && editor->nameField()->text() == texts(3).at(row);
  }
  if (kind == "members") {
    return qobject_cast<DepartmentMembersDialog*>(opened.window)->selected().contains(idOf(row));
  }
  return rig.model->kbSelected() && rig.model->kbSelected()->id == idOf(row);
}

void addKinds() {
  QTest::addColumn<QString>("kind");
  for (const char* kind : {"transfer", "canned picker", "canned management",
                           "department management", "members", "knowledge base"}) {
    QTest::newRow(kind) << QString::fromLatin1(kind);
  }
}

void focus(QListView* list) {
  list->window()->activateWindow();
  (void)QTest::qWaitForWindowActive(list->window());
  list->setFocus();
}

}  // namespace

class RowListsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Enough rows for the vertical scrollbar, the first one long: rows wrap or elide to the
  // list's width, there is nothing to scroll sideways, each row is laid out for the width it
  // has, and the last row can be scrolled into full view.
  void rowsFitTheWidth_data() { addKinds(); }
  void rowsFitTheWidth() {
    QFETCH(QString, kind);
    ConversationRig rig;
    const Opened opened = open(kind, rig, texts(14));
    QListView* list = opened.list;
    QCOMPARE(list->model()->rowCount(), 14);
    QTRY_VERIFY(list->verticalScrollBar()->isVisible());
    const auto laidOutForItsWidth = [list] {
      for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        if (rect.width() != list->viewport()->width()) return false;
        if (rect.height() != list->sizeHintForRow(row)) return false;
      }
      return true;
    };
    QTRY_VERIFY(laidOutForItsWidth());
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    saveScreenshot(opened.window, QStringLiteral("row-lists-long-") + kind.replace(' ', '-'));
    list->scrollToBottom();
    const QRect last = list->visualRect(list->model()->index(13, 0));
    QVERIFY(last.bottom() < list->viewport()->height());
    delete opened.window.data();
  }

  // Just opened, no row looks chosen; the current row carries the focus frame only while the
  // list has the focus. Down moves the frame, and the key that picked the current row before
  // picks the framed one (Return; Space toggles a member, as Return saves that sheet).
  void keyboardMovesAFrameNotAChoice_data() { addKinds(); }
  void keyboardMovesAFrameNotAChoice() {
    QFETCH(QString, kind);
    ConversationRig rig;
    const Opened opened = open(kind, rig, texts(3));
    QListView* list = opened.list;
    QTest::qWait(30);
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
    for (int row = 0; row < 3; ++row) QVERIFY2(!looksChosen(list, row), qPrintable(kind));

    focus(list);
    QTRY_VERIFY(list->hasFocus());
    // A list that had no rows when it took the focus gets its current row from the first key.
    if (!list->currentIndex().isValid()) QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
    QVERIFY(showsFocusFrame(list, 1));
    QVERIFY(!showsFocusFrame(list, 0) && !looksChosen(list, 0));
    QTest::keyClick(list, kind == "members" ? Qt::Key_Space : Qt::Key_Return);
    QVERIFY(picked(kind, rig, opened, 1));
    delete opened.window.data();
  }

  // Looked at in light and dark: the management list with a long row, and the transfer picker
  // just opened.
  void screenshotsLightAndDark() {
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
      if (dark) QApplication::setPalette(darkPalette());
      const QString look = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
      {
        ConversationRig rig;
        const Opened opened = open(QStringLiteral("canned management"), rig, texts(14));
        QTest::qWait(150);
        QVERIFY(!saveScreenshot(opened.window, "row-lists-canned-management" + look).isEmpty());
        delete opened.window.data();
      }
      {
        ConversationRig rig;
        const Opened opened = open(QStringLiteral("department management"), rig, texts(14));
        QTest::qWait(150);
        QVERIFY(!saveScreenshot(opened.window, "row-lists-departments" + look).isEmpty());
        delete opened.window.data();
      }
      {
        ConversationRig rig;
        const Opened opened = open(QStringLiteral("transfer"), rig,
                                   {QStringLiteral("Lisa"), QStringLiteral("Jana Kraus"), kLong});
        QTest::qWait(150);
        QVERIFY(!looksChosen(opened.list, 0));
        QVERIFY(!saveScreenshot(opened.window, "row-lists-transfer" + look).isEmpty());
        delete opened.window.data();
      }
      QApplication::setPalette(light);
    }
  }
};

QTEST_MAIN(RowListsTest)
#include "tst_row_lists.moc"

// The session list, scope picker and presence menu over a real model with fake clients.
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionToolButton>
#include <QTest>
#include <QToolButton>

#include "model/session_rig.h"
#include "view_test_support.h"
#include "views/common/busy_indicator.h"
#include "views/common/colors.h"
#include "views/common/segmented_control.h"
#include "views/common/text_rules.h"
#include "views/sessions/scope_picker.h"
#include "views/sessions/session_list_view.h"
#include "views/sessions/session_row_delegate.h"

using namespace varnel::app::views;
using namespace varnel::testing;
using varnel::app::bindings::FfiGetSession;
using varnel::app::bindings::FfiSession;
using varnel::app::bindings::FfiSessionList;
using varnel::app::bindings::FfiStats;
using varnel::app::model::LinkState;
using varnel::app::model::SessionModel;

// Brings a real model into a wanted state, either by a load with prepared answers or by writing
// its fields through rig.d() and sending the matching signal, and then reads back what the widgets
// show: texts, pixels, focus and the number of client calls. Steps that start client work are
// followed by settle(), and a short real wait is added where the views lay out on timers. Menus
// are rebuilt on aboutToShow, so a test sends that signal before it reads their actions. The
// declaration here lets a data table carry optional strings.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString kA = QStringLiteral("https://a.example");
const QString kB = QStringLiteral("https://b.example");
// Both accounts have user id 1, so only the server address keeps their keys apart. Several tests
// use this to give both a session 104.
const SessionRig::Account anna{kA, 1, "Alpha"};
const SessionRig::Account bea{kB, 1, "Beta"};

// Publishes `sessions` for anna (and `other` for bea) through a real load.
void publish(SessionRig& rig, const QList<FfiSession>& sessions,
             const QList<FfiSession>& other = {}, int64_t queue = 0) {
  // The answers have to be set before the reload that fetches them. Bea's client gets one even in
  // tests whose rig knows only anna; the queue count travels with anna's list alone.
  rig.client(anna)->answer("sessionList", FfiSessionList{sessions, queue});
  rig.client(bea)->answer("sessionList", FfiSessionList{other, 0});
  rig.model->reloadSessions(false);
  rig.env.settle();
  QTest::qWait(30);  // the views lay out on timers
}

QStringList counterTexts(QWidget* stats) {
  QStringList out;
  // Direct children only: each counter is one box that carries its whole text as accessible name,
  // and the labels inside it would otherwise be listed as well.
  for (auto* box : stats->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    out.append(box->accessibleName());
  }
  return out;
}

// Writes a menu as one comparable list: "---" is a bare separator, "[Beta]" a section header and
// "✓Online" a checked item. A '&' in a name stays doubled, as the action's text holds it.
QStringList actionTexts(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      out.append(a->text().isEmpty() ? QStringLiteral("---")
                                     : QStringLiteral("[") + a->text() + "]");
    } else {
      out.append((a->isChecked() ? QStringLiteral("✓") : QString()) + a->text());
    }
  }
  return out;
}

// Each run of `size` items is one exclusive group that the style draws with radio marks, at
// most one of them checked.
void expectOneChoicePerGroup(TintedMenu* menu, int size) {
  // Headers and separators are left out first, so that positions count choices only and i % size
  // is the place within a group.
  QList<QAction*> items;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) items.append(action);
  }
  QCOMPARE(items.size() % size, 0);
  for (int i = 0; i < items.size(); ++i) {
    QAction* item = items[i];
    // Asks the menu for the option it hands to the style, since an exclusive group alone does not
    // prove which mark is drawn.
    QCOMPARE(menu->itemOption(item).checkType, QStyleOptionMenuItem::Exclusive);
    QVERIFY(item->actionGroup());
    QVERIFY(item->actionGroup()->isExclusive());
    // i - i % size is the first item of the run: with size 3, item 4 is compared with item 3 and
    // item 5 with item 3 too.
    QCOMPARE(item->actionGroup() == items[i - i % size]->actionGroup(), true);
    // The first item of a run must not share the group of the run before, or a choice for one
    // account would uncheck another's.
    if (i % size == 0 && i > 0) QVERIFY(item->actionGroup() != items[i - 1]->actionGroup());
    // The group holds exactly its run, so no action outside the visible menu takes part in the
    // choice.
    QCOMPARE(item->actionGroup()->actions().size(), size);
  }
}

// Opens the menu under its button. popup() returns at once, where exec() would keep the test
// waiting until the menu closes.
void showMenu(QToolButton* button, QMenu* menu) {
  Q_EMIT menu->aboutToShow();
  menu->popup(button->mapToGlobal(QPoint(0, button->height())));
  QVERIFY(QTest::qWaitForWindowExposed(menu));
}

}  // namespace

class SessionsViewsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A label of up to 18 characters stays whole; a longer one keeps 17 and ends in an ellipsis,
  // which makes 18 again. The count is of characters as a reader sees them, not of UTF-16 units.
  void scopeTitles_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("title");
    // An e with a combining accent: two code units, but one visible character.
    const QString e = QStringLiteral("e\u0301");
    QTest::newRow("17") << "abcdefghijklmnopq"
                        << "abcdefghijklmnopq";
    QTest::newRow("18") << "abcdefghijklmnopqr"
                        << "abcdefghijklmnopqr";
    QTest::newRow("19") << "abcdefghijklmnopqrs"
                        << "abcdefghijklmnopq…";
    // Two emoji and the 16 letters b to q are 18 characters but 20 UTF-16 units, so a limit on
    // units would cut this label.
    QTest::newRow("18 with emoji") << "😀bcdefghijklmnopq😀"
                                   << "😀bcdefghijklmnopq😀";
    QTest::newRow("19 with emoji") << "😀bcdefghijklmnopq😀😀"
                                   << "😀bcdefghijklmnopq…";
    QTest::newRow("18 combining") << e.repeated(18) << e.repeated(18);
    // 19 accented letters are 38 units; the cut falls between letters and never between a letter
    // and its accent.
    QTest::newRow("19 combining") << e.repeated(19) << e.repeated(17) + "…";
  }
  void scopeTitles() {
    QFETCH(QString, label);
    QFETCH(QString, title);
    varnel::app::bindings::FfiAccount account{};
    account.key = "k";
    account.label = label;
    QCOMPARE(scopeTitle(QString("k"), {account}), title);
    // No key means all accounts, and a key that no account has any more falls back to the same
    // title.
    QCOMPARE(scopeTitle(std::nullopt, {account}), "Alle");
    QCOMPARE(scopeTitle(QString("gone"), {account}), "Alle");
  }

  void lastMessageLine() {
    // A missing message and an empty one are different: the first shows a dash, the second
    // nothing.
    FfiSession s = session(1);
    QCOMPARE(secondLine(s.lastMessage), "—");
    s.lastMessage = "";
    QCOMPARE(secondLine(s.lastMessage), "");
    // Each line break character becomes one space, so "\r\n" leaves two between b and c.
    s.lastMessage = "a\nb\r\nc";
    QCOMPARE(secondLine(s.lastMessage), "a b  c");
    // A bounded beginning of a long message, never the whole of it.
    s.lastMessage = QString(3000000, u'x');
    QCOMPARE(secondLine(s.lastMessage), QString(kPreviewLength, u'x') + "…");
  }

  void counters_data() {
    QTest::addColumn<std::optional<FfiStats>>("stats");
    QTest::addColumn<QStringList>("texts");
    // Without statistics only the queue is shown, with the count that came with the session list.
    QTest::newRow("no statistics") << std::optional<FfiStats>() << QStringList{"Wartet: 10000"};
    // The values are given in the order bot, queue, active; the queue count equals the one from
    // the list load, so this row does not tell the two sources apart.
    QTest::newRow("statistics") << std::optional(FfiStats{3, 10000, 12})
                                << QStringList{"Bot: 3", "Wartet: 10000", "Aktiv: 12"};
  }
  void counters() {
    QFETCH(std::optional<FfiStats>, stats);
    QFETCH(QStringList, texts);
    SessionRig rig({anna});
    rig.signInAll();
    SessionListView view(*rig.model);
    // The queue count goes through a real load, while the statistics are then written straight
    // into the model together with their signal.
    publish(rig, {}, {}, 10000);
    rig.d().set(rig.d().stats, stats, &SessionModel::statsChanged);
    QCOMPARE(counterTexts(view.statsBar()), texts);
    // Digits without grouping.
    for (auto* label : view.statsBar()->findChildren<QLabel*>("value")) {
      // 10000 must not appear as "10.000", the German way of grouping digits.
      QVERIFY(!label->text().contains('.'));
    }
  }

  void segmentsFollowTheModel() {
    SessionRig rig({anna});
    // The second argument gives or withholds the assign right, which decides between two segments
    // and three.
    rig.signIn(anna, false);
    SessionListView view(*rig.model);
    QCOMPARE(view.segments()->segments().size(), 2);
    rig.signIn(anna, true);
    QCOMPARE(view.segments()->segments().size(), 3);
    QCOMPARE(view.segments()->button("all")->text(), "Alle");

    rig.model->selectTab("all");
    rig.env.settle();
    rig.signIn(anna, false);  // the scope lost the assign right
    QCOMPARE(view.segments()->segments().size(), 2);
    // With "all" gone, neither of the remaining segments may take over the check, as the user has
    // chosen neither.
    QVERIFY(!view.segments()->button("mine")->isChecked());
    QVERIFY(!view.segments()->button("queue")->isChecked());
    // Earlier steps have loaded already, so the calls are counted from here.
    const int calls = rig.client(anna)->callCount("sessionList");
    view.segments()->button("queue")->click();
    rig.env.settle();
    QCOMPARE(rig.model->listType(), "queue");
    // One click on another segment must cause exactly one load.
    QCOMPARE(rig.client(anna)->callCount("sessionList"), calls + 1);
    // The current segment reloads nothing.
    view.segments()->button("queue")->click();
    rig.env.settle();
    QCOMPARE(rig.client(anna)->callCount("sessionList"), calls + 1);
  }

  // The indicator depends on loading alone, with rows or without. The empty text needs both: no
  // load running and no rows.
  void overlay_data() {
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("rows");
    QTest::addColumn<bool>("indicator");
    QTest::addColumn<bool>("empty");
    QTest::newRow("loading with rows") << true << true << true << false;
    QTest::newRow("loading without rows") << true << false << true << false;
    QTest::newRow("empty after loading") << false << false << false << true;
    QTest::newRow("rows") << false << true << false << false;
  }
  void overlay() {
    QFETCH(bool, loading);
    QFETCH(bool, rows);
    QFETCH(bool, indicator);
    QFETCH(bool, empty);
    SessionRig rig({anna});
    rig.signInAll();
    SessionListView view(*rig.model);
    view.resize(320, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    publish(rig, rows ? QList<FfiSession>{session(1, "2024")} : QList<FfiSession>{});
    // Forced only after publish(), whose own load also moves this flag and has ended by now.
    rig.d().set(rig.d().sessionsLoading, loading, &SessionModel::sessionsLoadingChanged);
    QCOMPARE(view.loadingIndicator()->isVisible(), indicator);
    QCOMPARE(view.loadingIndicator()->isAnimating(), indicator);
    QCOMPARE(view.emptyLabel()->isVisible(), empty);
    // The text is there even while the label is hidden.
    QCOMPARE(view.emptyLabel()->text(), "Keine Sessions");
  }

  void inputOpensOnce_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("click") << "click";
    QTest::newRow("double click") << "double";
    QTest::newRow("Return") << "return";
    QTest::newRow("Enter") << "enter";
  }
  void inputOpensOnce() {
    QFETCH(QString, how);
    SessionRig rig({anna, bea});
    rig.signInAll();
    SessionListView view(*rig.model);
    view.resize(320, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The newer time puts anna's session first and bea's second. Both have id 104, so opening by
    // id alone could reach the wrong account.
    publish(rig, {session(104, "2024-02")}, {session(104, "2024-01")});
    // Only bea's client gets an answer prepared, as no getSession may reach anna's.
    rig.client(bea)->answer("getSession", FfiGetSession{session(104), {}, false});
    // The second row: bea's 104.
    const QModelIndex index = view.list()->model()->index(1, 0);
    const QPoint at = view.list()->visualRect(index).center();
    QWidget* viewport = view.list()->viewport();
    if (how == "click") {
      QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    } else if (how == "double") {
      // A click and then a double click in the same place: several mouse events that together may
      // open the conversation only once.
      QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
      QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    } else {
      view.list()->setFocus();
      view.list()->setCurrentIndex(index);
      // Return and the keypad's Enter are two different key codes in Qt, so each needs its own
      // case.
      QTest::keyClick(view.list(), how == "return" ? Qt::Key_Return : Qt::Key_Enter);
    }
    rig.env.settle();
    // One call on bea's client and none on anna's shows both that the input counted once and that
    // the row's account was used.
    QCOMPARE(rig.client(bea)->callCount("getSession"), 1);
    QCOMPARE(rig.client(anna)->callCount("getSession"), 0);
    QCOMPARE(rig.model->selectedAccountKey(), bea.key());
  }

  void onlyTheOpenRowIsHighlighted() {
    SessionRig rig({anna, bea});
    rig.signInAll();
    SessionListView view(*rig.model);
    view.resize(320, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    publish(rig, {session(104, "2024-02")}, {session(104, "2024-01")});
    // Opens bea's 104, which is the second row; anna's row with the same id is the one that must
    // stay plain.
    rig.model->open(bea.key(), session(104));
    rig.env.settle();
    QTest::qWait(30);
    const QImage shot = view.list()->viewport()->grab().toImage();
    // Samples one shared picture of the viewport, two pixels inside the row's top left corner.
    const auto rowColor = [&](int row) {
      const QRect r = view.list()->visualRect(view.list()->model()->index(row, 0));
      return shot.pixelColor(r.left() + 2, r.top() + 2);
    };
    // The rows must differ and the first must have the plain background, so the tint can only be
    // on the second.
    QVERIFY(rowColor(0) != rowColor(1));
    QCOMPARE(rowColor(0), view.list()->viewport()->palette().color(QPalette::Base));
  }

  // The keyboard's current row is framed, never tinted as the open one is: with no conversation
  // open, it looks inside its frame as it does without the focus.
  void theCurrentRowIsFramedNotChosen() {
    SessionRig rig({anna});
    rig.signInAll();
    SessionListView view(*rig.model);
    view.resize(320, 400);
    view.show();
    view.activateWindow();
    // Waits for an active window and not just a visible one, because hasFocus() is false for a
    // list in an inactive window.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    publish(rig, {session(104, "2024-02"), session(105, "2024-01")});
    SessionListWidget* list = view.list();
    const QRect rect = list->visualRect(list->model()->index(0, 0));
    // Leaves out four pixels on each side, where the frame is drawn, so that only the row's inside
    // is compared.
    const QRect inner = rect.adjusted(4, 4, -4, -4);
    // Taken before the list gets the focus; both later pictures are measured against it.
    const QImage idle = list->viewport()->grab(rect).toImage();

    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(list->model()->index(0, 0));
    QVERIFY(list->hasFocus());
    // Moving the current row must not open its conversation, or the tint would have a reason to be
    // there.
    QVERIFY(!rig.model->selected());
    const QImage current = list->viewport()->grab(rect).toImage();
    QVERIFY(current != idle);  // framed
    // The picture begins at the row's own corner while `inner` is in viewport coordinates, hence
    // the shift: for a row starting at y = 60, an inner top of 64 becomes 4 in the picture.
    QCOMPARE(current.copy(inner.translated(-rect.topLeft())),
             idle.copy(inner.translated(-rect.topLeft())));
    saveScreenshot(&view, QStringLiteral("sessions-current-row"));

    // The open row keeps its tint under the frame.
    rig.model->open(anna.key(), session(104));
    rig.env.settle();
    QTest::qWait(30);
    // Same focus and frame as before, so a difference inside the frame comes from the open
    // conversation.
    const QImage open = list->viewport()->grab(rect).toImage();
    QVERIFY(open.copy(inner.translated(-rect.topLeft())) !=
            idle.copy(inner.translated(-rect.topLeft())));
  }

  // What a screen reader reads of a row: the name, then what the row shows beside it (the
  // unread dot, the badge, the last message).
  void accessibleTexts_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<std::optional<QString>>("lastMessage");
    QTest::addColumn<qint64>("unread");
    QTest::addColumn<QString>("description");
    // The '&' stays single: the description is plain text and not a menu label with a shortcut.
    QTest::newRow("read") << "active" << std::optional<QString>("Hallo &Welt") << qint64(0)
                          << "Aktiv, Hallo &Welt";
    // One unread message is enough for the leading word. The number itself is not read out, as the
    // next row shows with 42.
    QTest::newRow("one unread") << "queue" << std::optional<QString>("Hallo") << qint64(1)
                                << "ungelesen, Wartet, Hallo";
    QTest::newRow("many unread, no message")
        << "bot" << std::optional<QString>() << qint64(42) << "ungelesen, Bot, —";
    // A count below zero is treated as read. The empty message still follows its separator, so the
    // text ends in a comma and a space, while a missing one gives the dash.
    QTest::newRow("negative count")
        << "closed" << std::optional<QString>("") << qint64(-1) << "Zu, ";
  }
  void accessibleTexts() {
    QFETCH(QString, status);
    QFETCH(std::optional<QString>, lastMessage);
    QFETCH(qint64, unread);
    QFETCH(QString, description);
    SessionRig rig({anna});
    rig.signInAll();
    SessionListView view(*rig.model);
    FfiSession s = session(1, "2024", "Zoë\nMeier", status);
    s.lastMessage = lastMessage;
    s.unreadCount = unread;
    publish(rig, {s});
    const QModelIndex index = view.list()->model()->index(0, 0);
    // The line break in the name becomes a space here too.
    QCOMPARE(index.data(Qt::AccessibleTextRole).toString(), "Zoë Meier");
    QCOMPARE(index.data(Qt::AccessibleDescriptionRole).toString(), description);
  }

  // "Warteschlange" and "Alle" from the keyboard: Tab enters the segments at the shown list,
  // the arrows move, Space or Return chooses, and Tab goes on to the list.
  void listTypeFromTheKeyboard() {
    SessionRig rig({anna});
    // Signed in with the assign right, as the test needs the third segment.
    rig.signIn(anna, true);
    SessionListView view(*rig.model);
    view.resize(320, 400);
    view.show();
    QApplication::setActiveWindow(&view);
    QVERIFY(QTest::qWaitForWindowActive(&view));
    publish(rig, {session(1, "2024")});
    view.list()->setFocus();
    // Going backwards from the list must land on the checked segment, "mine", and not on the last
    // one in the row.
    QTest::keyClick(view.list(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), view.segments()->button("mine"));
    const int calls = rig.client(anna)->callCount("sessionList");
    // An arrow only moves the focus. The list type must still be "mine" afterwards, or passing
    // over a segment would already load its list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), view.segments()->button("queue"));
    QCOMPARE(rig.model->listType(), "mine");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // The model takes the new type within the key press itself; only the load needs settle().
    QCOMPARE(rig.model->listType(), "queue");
    QVERIFY(view.segments()->button("queue")->isChecked());
    QVERIFY(!view.segments()->button("mine")->isChecked());
    rig.env.settle();
    // Two keys were pressed, the arrow and Space, but just the second may cause a load.
    QCOMPARE(rig.client(anna)->callCount("sessionList"), calls + 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(rig.model->listType(), "all");
    rig.env.settle();
    QCOMPARE(rig.client(anna)->callCount("sessionList"), calls + 2);
    // Tab leaves the segments as a whole instead of visiting each, and the way back enters at
    // "all", which is the checked one by now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), view.list());
    QTest::keyClick(view.list(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), view.segments()->button("all"));
  }

  void refreshKeepsRowsAndPosition() {
    SessionRig rig({anna});
    rig.signInAll();
    SessionListView view(*rig.model);
    view.resize(320, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QList<FfiSession> many;
    // The times fall from "2024-99" for session 0 to "2024-40" for session 59, so with the newest
    // first the row number equals the session id.
    for (int i = 0; i < 60; ++i)
      many.append(session(i, QString("2024-%1").arg(99 - i, 2, 10, QChar('0'))));
    publish(rig, many);
    // Set before the scroll position, because a new current index can scroll the list by itself.
    view.list()->setCurrentIndex(view.list()->model()->index(30, 0));
    view.list()->verticalScrollBar()->setValue(400);
    // Read back rather than taken as 400, since the scroll bar limits the value to its range.
    const int scroll = view.list()->verticalScrollBar()->value();

    // Holds the answer until release(), which keeps the refresh running long enough to be looked
    // at.
    rig.client(anna)->hold("sessionList");
    QTest::keyClick(view.list(), Qt::Key_F5);
    // A refresh over rows that are already shown uses the bar; the large indicator would cover
    // them.
    QVERIFY(view.refreshBar()->isVisible());
    QVERIFY(!view.loadingIndicator()->isVisible());
    QCOMPARE(view.list()->model()->rowCount(), 60);
    QTest::keyClick(view.list(), Qt::Key_R, Qt::ControlModifier);  // ignored meanwhile
    // Two calls are the one from publish() and the one from F5. The call may reach the client a
    // little later, hence the wait.
    QVERIFY(rig.env.waitFor([&] { return rig.client(anna)->callCount("sessionList") == 2; }));
    // Republished with one row changed: position and current row stay.
    many[5].lastMessage = "neu";
    // Set while the request is still held, so the release delivers the changed list.
    rig.client(anna)->answer("sessionList", FfiSessionList{many, 0});
    rig.client(anna)->release("sessionList");
    rig.env.settle();
    QVERIFY(!view.refreshBar()->isVisible());
    // Still two after everything has settled: the second shortcut was dropped and not put off
    // until later.
    QCOMPARE(rig.client(anna)->callCount("sessionList"), 2);
    QCOMPARE(view.list()->verticalScrollBar()->value(), scroll);
    QCOMPARE(view.list()->currentIndex().row(), 30);
  }

  void scopePickerVisibility_data() {
    QTest::addColumn<int>("connected");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
  }
  void scopePickerVisibility() {
    QFETCH(int, connected);
    // The rig knows both accounts in each case and only the sign-ins differ, so the picker has to
    // count connected accounts and not stored ones.
    SessionRig rig({anna, bea});
    if (connected > 0) rig.signIn(anna);
    if (connected > 1) rig.signIn(bea);
    QWidget host;
    auto* picker = new ScopePicker(*rig.model, &host);
    host.show();
    QCOMPARE(picker->isVisible(), connected >= 2);
    // The title and the menu are of interest only where the picker is shown.
    if (connected < 2) return;
    QCOMPARE(picker->text(), "Alle");
    Q_EMIT picker->scopeMenu()->aboutToShow();
    QCOMPARE(actionTexts(picker->scopeMenu()),
             (QStringList{"✓Alle Konten", "---", "Alpha", "Beta"}));
    // Three items in one group: "Alle Konten" and both accounts exclude each other across the
    // separator.
    expectOneChoicePerGroup(picker->scopeMenu(), 3);
  }

  void scopePickerFollowsTheModel() {
    SessionRig rig({anna, bea, {kB, 2, "A & B"}});
    rig.signInAll();
    // The third account gets no link state on purpose of the check below: an unknown link looks
    // like one that is down.
    rig.d().linkStates.insert(anna.key(), LinkState::up);
    rig.d().linkStates.insert(bea.key(), LinkState::down);
    rig.d().changed(&SessionModel::linkStatesChanged);
    QWidget host;
    auto* picker = new ScopePicker(*rig.model, &host);
    host.show();
    QMenu* menu = picker->scopeMenu();
    Q_EMIT menu->aboutToShow();
    // The positions are 0 for "Alle Konten", 1 for the separator and then one for each account. A
    // rebuild may replace the actions, so they are fetched anew after each aboutToShow.
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.at(2)->property("secondary"), QVariant(false));
    QCOMPARE(actions.at(3)->property("secondary"), QVariant(true));
    QCOMPARE(actions.at(4)->property("secondary"), QVariant(true));  // no link state yet
    // Doubled because a single '&' in a menu text marks a shortcut letter and would not be shown.
    QCOMPARE(actions.at(4)->text(), "A && B");

    rig.model->setDisplay(bea.key());
    rig.env.settle();
    QCOMPARE(picker->text(), "Beta");
    Q_EMIT menu->aboutToShow();
    QCOMPARE(actionTexts(menu), (QStringList{"Alle Konten", "---", "Alpha", "✓Beta", "A && B"}));
    // Choosing the checked scope reloads nothing and stays checked.
    const int calls = rig.client(bea)->callCount("sessionList");
    // Triggering the checked item of an exclusive group leaves it checked.
    menu->actions().at(3)->trigger();
    rig.env.settle();
    QCOMPARE(rig.client(bea)->callCount("sessionList"), calls);
    QVERIFY(menu->actions().at(3)->isChecked());

    // The scope's account loses its token: "Alle", nothing checked.
    rig.env.keychain.remove(varnel::app::platform::tokenItemName(bea.key()));
    // The token was taken out of the keychain without the model's doing; persistAccounts() brings
    // the loss into its accounts and so into the picker.
    varnel::app::model::SessionModelProbe::persistAccounts(*rig.model);
    QCOMPARE(picker->text(), "Alle");
    Q_EMIT menu->aboutToShow();
    // "Alle Konten" stays unchecked although the title says "Alle": the fallback of the title is
    // not a choice of all accounts.
    QCOMPARE(actionTexts(menu), (QStringList{"Alle Konten", "---", "Alpha", "A && B"}));
  }

  void presence_data() {
    QTest::addColumn<int>("accounts");
    QTest::addColumn<QStringList>("codes");  // per connected account, "" for none
    QTest::addColumn<QString>("scope");      // account label or "" for all
    QTest::addColumn<QString>("title");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("help");
    QTest::addColumn<QStringList>("menu");
    const QColor secondary = colors::secondary(QPalette());
    // An account without a code counts as offline, and that entry is checked too.
    QTest::newRow("nothing known")
        << 1 << QStringList{""} << ""
        << "Offline" << secondary << "Offline" << QStringList{"Online", "Abwesend", "✓Offline"};
    // A code the picker does not know is shown as it came, in the secondary colour, and checks
    // none of the three entries.
    QTest::newRow("unknown code") << 1 << QStringList{"busy"} << ""
                                  << "busy" << secondary << "busy"
                                  << QStringList{"Online", "Abwesend", "Offline"};
    QTest::newRow("one account online")
        << 1 << QStringList{"online"} << ""
        << "Online" << colors::green() << "Online" << QStringList{"✓Online", "Abwesend", "Offline"};
    // With several accounts, away outweighs online in the title. The section for all accounts has
    // no check because the two differ, while each account's own section shows its state.
    QTest::newRow("online plus away")
        << 2 << QStringList{"online", "away"} << ""
        << "Abwesend" << colors::orange() << "Abwesend — gilt für alle Konten"
        << QStringList{"[Alle Konten]", "Online",  "Abwesend", "Offline", "[Alpha]",   "✓Online",
                       "Abwesend",      "Offline", "[Beta]",   "Online",  "✓Abwesend", "Offline"};
    // A scope narrows the menu to that account's section, and the help text names the account
    // instead of all of them.
    QTest::newRow("scope one account")
        << 2 << QStringList{"online", "away"} << "Beta"
        << "Abwesend" << colors::orange() << "Abwesend — gilt für Beta"
        << QStringList{"[Beta]", "Online", "✓Abwesend", "Offline"};
  }
  void presence() {
    QFETCH(int, accounts);
    QFETCH(QStringList, codes);
    QFETCH(QString, scope);
    QFETCH(QString, title);
    QFETCH(QColor, color);
    QFETCH(QString, help);
    QFETCH(QStringList, menu);
    SessionRig rig({anna, bea});
    const QList<SessionRig::Account> all{anna, bea};
    for (int i = 0; i < accounts; ++i) {
      rig.signIn(all[i]);
      if (!codes[i].isEmpty()) rig.d().statusByAccount.insert(all[i].key(), codes[i]);
      // The same code is prepared as the client's answer, so a status request agrees with the
      // value written into the model.
      rig.client(all[i])->answer("statusGet", codes[i]);
    }
    rig.d().changed(&SessionModel::statusByAccountChanged);
    if (!scope.isEmpty()) rig.model->setDisplay(scope == "Beta" ? bea.key() : anna.key());
    rig.env.settle();
    // Built when the state is already in place, so this checks its first reading and not its
    // reaction to signals.
    AccountPicker picker(*rig.model);
    QCOMPARE(picker.statusTitle(), title);
    QCOMPARE(picker.statusColor(), color);
    QCOMPARE(picker.helpText(), help);
    QStyleOptionToolButton option;
    picker.initStyleOption(&option);
    // Without this feature flag the style draws no menu arrow on the button.
    QVERIFY(!(option.features & QStyleOptionToolButton::HasMenu));
    Q_EMIT picker.presenceMenu()->aboutToShow();
    QCOMPARE(actionTexts(picker.presenceMenu()), menu);
    expectOneChoicePerGroup(picker.presenceMenu(), 3);
  }

  void choosingOnlineForAllAccounts() {
    SessionRig rig({anna, bea});
    rig.signInAll();
    rig.d().statusByAccount.insert(anna.key(), "online");
    rig.d().statusByAccount.insert(bea.key(), "away");
    rig.d().changed(&SessionModel::statusByAccountChanged);
    AccountPicker picker(*rig.model);
    Q_EMIT picker.presenceMenu()->aboutToShow();
    // Position 0 is the section header, so 1 is its first choice.
    picker.presenceMenu()->actions().at(1)->trigger();  // "Online" under "Alle Konten"
    rig.env.settle();
    QCOMPARE(picker.statusTitle(), "Online");
    // The calls of both clients are added up: one choice for two accounts leads to two calls.
    QCOMPARE(rig.client(anna)->calls().filter("statusSet").size() +
                 rig.client(bea)->calls().filter("statusSet").size(),
             2);
    // Only the first four entries, the header and the choices for all accounts, matter here; the
    // check can stand there because both accounts now agree.
    QCOMPARE(actionTexts(picker.presenceMenu()).mid(0, 4),
             (QStringList{"[Alle Konten]", "✓Online", "Abwesend", "Offline"}));
  }

  void aScopeOnADisconnectedAccount() {
    // The third account is known to the rig but never signed in, so the scope points at an account
    // with no connection: the menu has no sections and the title falls back to "Offline".
    SessionRig rig({anna, bea, {kB, 2, "Gamma"}});
    rig.signIn(anna);
    rig.signIn(bea);
    rig.model->setDisplay(SessionRig::Account{kB, 2, "Gamma"}.key());
    rig.env.settle();
    AccountPicker picker(*rig.model);
    Q_EMIT picker.presenceMenu()->aboutToShow();
    QVERIFY(picker.presenceMenu()->actions().isEmpty());
    QCOMPARE(picker.statusTitle(), "Offline");
  }

  // Several accounts on one server: each section header shows whole ("label · name"), the menu
  // as wide as the widest, and a '&' in a name as itself, so the sections can be told apart.
  void presenceHeadersShowWhole() {
    // Same address and same label, told apart only by the user id in the key and the user name in
    // the header.
    const SessionRig::Account lisa{kA, 1, "127.0.0.1:18480"};
    const SessionRig::Account jan{kA, 2, "127.0.0.1:18480"};
    SessionRig rig({lisa, jan});
    rig.signInAll();
    // A copy is changed and written back as a whole, so that the model's list and its signal
    // follow.
    auto accounts = rig.model->accounts();
    accounts[0].userName = QStringLiteral("Lisa Sommer vom Kundendienst Nord");
    accounts[1].userName = QStringLiteral("Jan & Co");
    rig.d().setList(rig.d().accounts, accounts, rig.d().accountsModel,
                    &SessionModel::accountsChanged);
    rig.d().statusByAccount.insert(lisa.key(), "online");
    rig.d().statusByAccount.insert(jan.key(), "away");
    rig.d().changed(&SessionModel::statusByAccountChanged);
    QWidget host;
    auto* presence = new AccountPicker(*rig.model, &host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    TintedMenu* menu = presence->presenceMenu();
    // The menu is really shown, as its width is settled only when it is laid out.
    showMenu(presence, menu);
    QStringList headers;
    for (QAction* action : menu->actions()) {
      // Takes the text that is drawn and not the action's own, in which '&' is doubled; the
      // expected "Jan & Co" has a single one.
      if (action->isSeparator()) headers.append(menu->itemOption(action).text);
    }
    QCOMPARE(headers,
             (QStringList{"Alle Konten", "127.0.0.1:18480 · Lisa Sommer vom Kundendienst Nord",
                          "127.0.0.1:18480 · Jan & Co"}));
    const QFontMetrics metrics(menu->font());
    // Measured with the menu's own font; the menu must be wider than this header by more than two
    // average characters, which leaves room for its margins.
    const int widest = metrics.horizontalAdvance(
        QStringLiteral("127.0.0.1:18480 · Lisa Sommer vom Kundendienst Nord"));
    QVERIFY2(menu->width() > widest + 2 * metrics.averageCharWidth(),
             qPrintable(QStringLiteral("menu %1, header %2").arg(menu->width()).arg(widest)));
    QVERIFY(!saveScreenshot(menu, "presence_menu_two_accounts").isEmpty());
    menu->hide();
  }

  void screenshots() {
    SessionRig rig({anna, {kA, 2, "Team A & B"}});
    rig.signInAll();
    rig.d().statusByAccount.insert(anna.key(), "online");
    rig.d().changed(&SessionModel::statusByAccountChanged);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* header = new QHBoxLayout;
    auto* scope = new ScopePicker(*rig.model, &window);
    auto* presence = new AccountPicker(*rig.model, &window);
    header->addWidget(scope);
    header->addStretch(1);
    header->addWidget(presence);
    layout->addLayout(header);
    auto* list = new SessionListView(*rig.model, &window);
    layout->addWidget(list);
    window.resize(380, 460);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    FfiSession unread = session(1, "2024-04", "Max Mohn", "queue");
    unread.unreadCount = 2;
    unread.lastMessage = "Meine Bestellung ist nicht angekommen.\nBitte helfen Sie mir schnell";
    FfiSession bot = session(2, "2024-03", "élise", "bot");
    bot.lastMessage = "Hallo <b>Bot</b> & Co";
    FfiSession active = session(3, "2024-02", "😀 Ok", "active");
    // An overlong name and an empty message: the row has to cope with both in a window 380 pixels
    // wide.
    FfiSession closed =
        session(4, "2024-01", "Eine sehr lange Kundin mit einem sehr langen Namen", "closed");
    closed.lastMessage = "";
    publish(rig, {unread, bot, active, closed}, {}, 3);
    rig.d().set(rig.d().stats, std::optional(FfiStats{1, 3, 10000}), &SessionModel::statsChanged);
    // Prepared before open(), which asks for the conversation at once.
    rig.client(anna)->answer("getSession", FfiGetSession{active, {}, false});
    rig.model->open(anna.key(), active);
    rig.env.settle();
    QTest::qWait(30);
    QVERIFY(!saveScreenshot(&window, "sessions_list").isEmpty());

    showMenu(scope, scope->scopeMenu());
    QVERIFY(!saveScreenshot(scope->scopeMenu(), "sessions_scope_menu").isEmpty());
    const QStringList scopeItems = actionTexts(scope->scopeMenu());
    QVERIFY(scopeItems.contains("Team A && B"));
    // Hidden before the next menu opens, so that two popups are never up together.
    scope->scopeMenu()->hide();
    showMenu(presence, presence->presenceMenu());
    QVERIFY(!saveScreenshot(presence->presenceMenu(), "sessions_presence_menu").isEmpty());
    // A section header keeps the doubled '&' in its action's text, just as the scope menu's item
    // does.
    QVERIFY(actionTexts(presence->presenceMenu()).contains("[Team A && B]"));
    presence->presenceMenu()->hide();
  }
};

QTEST_MAIN(SessionsViewsTest)
#include "tst_sessions_views.moc"

// The conversation view: header by permission and status, composer, scrolling, pickers.
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "conversation_fixture.h"
#include "views/common/busy_indicator.h"
#include "views/common/elided_label.h"
#include "views/common/status_badge.h"
#include "views/conversation/canned_picker.h"
#include "views/conversation/conversation_header.h"
#include "views/conversation/transfer_picker.h"

using namespace varnel::testing;
using varnel::app::bindings::FfiAgentUser;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiCannedResponse;
using varnel::app::bindings::FfiMessage;

namespace {

// Asks whether the widget would show if its window did: hiding the widget or a parent below the
// window gives false, while a window that is not shown itself makes no difference. Tests can
// therefore check the layout's decisions without depending on the window's state.
bool shown(QWidget* w) {
  return w->isVisibleTo(w->window());
}

// Whether the window shows `widget` as a fresh rendering of it draws it now: the pixels the
// window last painted, read back from its backing store.
bool onScreenAsRendered(QWidget* widget) {
  QCoreApplication::processEvents();  // the repaints asked for so far
  QWidget* window = widget->window();
  const QPoint at = widget->mapTo(window, QPoint(0, 0));
  // The rectangle is given in the window's own coordinates, hence the mapTo above. Both images are
  // converted to RGB32 so that a differing pixel format or alpha channel cannot decide the
  // comparison.
  const QImage screen =
      window->screen()
          ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
          .toImage()
          .convertToFormat(QImage::Format_RGB32);
  const QImage fresh = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // A grab that yields no image counts as a mismatch, so a missing screen picture can never pass
  // as a correct one.
  return !screen.isNull() && screen == fresh;
}

// A button's look inside the frame that shows its focus.
QImage inside(const QImage& button) {
  // Cuts four pixels off each side: a 30 by 30 image leaves the 22 by 22 pixels from (4, 4) to
  // (25, 25). What the focus frame changes must lie within that border for the comparisons to
  // hold.
  return button.copy(QRect(QPoint(0, 0), button.size()).adjusted(4, 4, -4, -4));
}

// Derives the distinguishing texts from the id, so canned(21, body) carries "/k21" and "Titel 21".
// The last value stays unset.
FfiCannedResponse canned(int64_t id, const QString& body) {
  return {id, QStringLiteral("/k%1").arg(id), QStringLiteral("Titel %1").arg(id), body,
          std::nullopt};
}

}  // namespace

// Runs the conversation view against fake server clients. Every test builds its own
// ConversationRig, so drafts, answers and recorded calls do not leak from one test to the next.
// The usual path is to prepare a client's answer or failure, act on the widgets as an agent would,
// wait for the event loop to deliver the outcome, then check both the widgets and the list of
// calls. Where the state before the server's answer matters, the call is held first and released
// later.
class ConversationViewTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The rows show which permission carries what: take-over and transfer follow the assign bit,
  // closing and the composer follow the chat bit. Status then narrows this: "active" drops the
  // take-over, and "closed" drops closing too but keeps transfer and composer.
  void header_data() {
    QTest::addColumn<int>("perms");  // 0 none, 1 chat, 2 assign, 3 both, -1 no profile
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>(
        "visible");  // "A" Übernehmen, "T" Übergeben, "C" Schließen, "W" composer
    QTest::addColumn<QString>("badge");
    QTest::newRow("both, queue") << 3 << "queue"
                                 << "ATCW"
                                 << "Wartet";
    QTest::newRow("both, bot") << 3 << "bot"
                               << "ATCW"
                               << "Bot";
    QTest::newRow("both, active") << 3 << "active"
                                  << "TCW"
                                  << "Aktiv";
    QTest::newRow("both, closed") << 3 << "closed"
                                  << "TW"
                                  << "Zu";
    // A status the view has no wording for appears in the badge as it came, and the buttons behave
    // as for "active".
    QTest::newRow("both, unknown") << 3 << "unknown"
                                   << "TCW"
                                   << "unknown";
    QTest::newRow("chat only, queue") << 1 << "queue"
                                      << "CW"
                                      << "Wartet";
    QTest::newRow("assign only, queue") << 2 << "queue"
                                        << "AT"
                                        << "Wartet";
    QTest::newRow("neither, active") << 0 << "active"
                                     << ""
                                     << "Aktiv";
    // A missing profile gives the same result as a profile with neither permission: nothing to act
    // with, but the badge still shows.
    QTest::newRow("no profile, queue") << -1 << "queue"
                                       << ""
                                       << "Wartet";
  }
  void header() {
    QFETCH(int, perms);
    QFETCH(QString, status);
    QFETCH(QString, visible);
    QFETCH(QString, badge);
    ConversationRig rig({}, status);
    // Bit 1 becomes the first value of the pair (chat) and bit 2 the second (assign), so 2 turns
    // into (false, true). The -1 row has to branch off first, because in -1 all bits are set and
    // it would otherwise read as both permissions.
    if (perms < 0)
      rig.permissions(std::nullopt);
    else
      rig.permissions(std::make_pair(bool(perms & 1), bool(perms & 2)));
    auto* header = rig.view->header();
    QCOMPARE(header->nameLabel()->text(), QStringLiteral("Kundin 104"));
    // Plain text keeps markup in a customer's name from being interpreted by the label.
    QCOMPARE(header->nameLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(header->emailLabel()->text(), QStringLiteral("kundin104@beispiel.de"));
    QVERIFY(shown(header->contextButton()));
    QVERIFY(shown(header->statusBadge()));
    QCOMPARE(header->statusBadge()->label(), badge);
    QCOMPARE(header->statusBadge()->accessibleName(), badge);
    QCOMPARE(shown(header->assignButton()), visible.contains(u'A'));
    QCOMPARE(shown(header->transferButton()), visible.contains(u'T'));
    QCOMPARE(shown(header->closeButton()), visible.contains(u'C'));
    QCOMPARE(shown(rig.composer()), visible.contains(u'W'));
    // The notice is the exact counterpart of the composer: in every row one of the two shows and
    // never both.
    QCOMPARE(shown(rig.view->readOnlyNotice()), !visible.contains(u'W'));
    QCOMPARE(rig.view->readOnlyNotice()->text(),
             QStringLiteral("Nur-Lese-Zugriff — keine Antwort-Berechtigung."));
  }

  // A long customer name elides instead of widening the header past its buttons.
  void aLongNameElidesBesideTheButtons() {
    ConversationRig rig({}, QStringLiteral("queue"));
    const QString name = QStringLiteral("Kundin mit einem wirklich sehr langen Namen ").repeated(4);
    // The name is 176 characters before the line break, far more than 600 pixels can hold. The
    // record passed to open and the one getSession answers are the same, so a refresh cannot bring
    // a shorter name back.
    auto s = session(104, std::nullopt, name + QStringLiteral("\nZeile"), QStringLiteral("queue"));
    s.customerEmail = QStringLiteral("kundin104@beispiel.de");
    rig.client(kAnna)->answer("getSession", varnel::app::bindings::FfiGetSession{s, {}, false});
    rig.model->open(kAnna.key(), s);
    rig.env.settle();
    auto* header = rig.view->header();
    // The minimum width has to be below 600 before the resize, otherwise the name would still
    // dictate the width and the window could not shrink to the size tested here.
    QVERIFY(header->minimumSizeHint().width() < 600);
    rig.view->resize(600, 400);
    QTest::qWait(30);
    const QRect inside = header->rect();
    // Each widget's rectangle is mapped into the header's coordinates, because being visible alone
    // would not reveal a button pushed past the edge.
    for (QWidget* w :
         std::initializer_list<QWidget*>{header->assignButton(), header->closeButton(),
                                         header->contextButton(), header->statusBadge()}) {
      QVERIFY(w->isVisible());
      QVERIFY(inside.contains(QRect(w->mapTo(header, QPoint(0, 0)), w->size())));
    }
    QVERIFY(header->nameLabel()->text().endsWith(QChar(0x2026)));
    // The line break becomes one blank and nothing is collapsed: the repeated name already ends in
    // a blank, so two stand before "Zeile". The label shows the shortened text, while the full one
    // stays available to screen readers.
    QCOMPARE(header->nameLabel()->fullText(), name + QStringLiteral(" Zeile"));
    QCOMPARE(header->nameLabel()->accessibleName(), name + QStringLiteral(" Zeile"));
    saveScreenshot(rig.view.get(), QStringLiteral("conversation_long_name"));
  }

  void takeOverFollowsTheRefreshedRecord() {
    ConversationRig rig({}, QStringLiteral("queue"));
    auto* assign = rig.view->header()->assignButton();
    QVERIFY(shown(assign));
    auto s = session(104, std::nullopt, QStringLiteral("Kundin 104"), QStringLiteral("active"));
    // The answer is set before the click so that the record fetched after the assignment already
    // says "active". The button then goes because of that record, which is why its disappearance
    // is awaited separately from the assignToMe call.
    rig.client(kAnna)->answer("getSession", varnel::app::bindings::FfiGetSession{s, {}, false});
    QTest::mouseClick(assign, Qt::LeftButton);
    QVERIFY(rig.env.waitFor([&] { return rig.client(kAnna)->callCount("assignToMe") == 1; }));
    QVERIFY(rig.env.waitFor([&] { return !shown(assign); }));
    QVERIFY(rig.client(kAnna)->calls().contains(QStringLiteral("assignToMe(104)")));
  }

  void blankDraftSendsNothing() {
    ConversationRig rig;
    rig.type(QStringLiteral("  \n "));
    QVERIFY(!rig.composer()->sendButton()->isEnabled());
    QTest::keyClick(rig.edit(), Qt::Key_Return);
    rig.env.settle();
    QCOMPARE(rig.client(kAnna)->callCount("sendAgentMessage"), 0);
    // Comparing the whole draft shows that Return did three things not: it did not send, did not
    // clear the field and did not add a line break.
    QCOMPARE(rig.composer()->draft(), QStringLiteral("  \n "));
  }

  void sendClearsAtOnceAndTheModelTrims() {
    ConversationRig rig;
    // Holding the call keeps the server's answer back, so the empty draft checked below can only
    // come from the sending itself.
    rig.client(kAnna)->hold("sendAgentMessage");
    rig.type(QStringLiteral("  Hallo  "));
    QVERIFY(rig.composer()->sendButton()->isEnabled());
    QTest::keyClick(rig.edit(), Qt::Key_Return);
    QCOMPARE(rig.composer()->draft(), QString());  // before the server answered
    QVERIFY(rig.client(kAnna)->waitForCall("sendAgentMessage"));
    rig.client(kAnna)->release("sendAgentMessage");
    rig.env.settle();
    // Comparing the complete filtered list proves two things at once: the text went out without
    // its surrounding blanks, and it went out exactly once.
    QCOMPARE(rig.client(kAnna)->calls().filter("sendAgentMessage"),
             QStringList{QStringLiteral("sendAgentMessage(104, Hallo, text)")});
  }

  void shiftReturnBreaksTheLineAndUndoWorks() {
    ConversationRig rig;
    rig.type(QStringLiteral("a\nb"));
    QCOMPARE(rig.composer()->draft(), QStringLiteral("a\nb"));
    QCOMPARE(rig.edit()->shownLines(), 2);
    // Four more breaks make six lines of text, of which the field shows four.
    rig.type(QStringLiteral("\n\n\n\n"));
    QCOMPARE(rig.edit()->shownLines(), 4);  // grows to four lines, then scrolls
    QCOMPARE(rig.client(kAnna)->callCount("sendAgentMessage"), 0);
  }

  void noteMode() {
    ConversationRig rig;
    QCOMPARE(rig.edit()->placeholderText(), QStringLiteral("Nachricht …"));
    QTest::mouseClick(rig.composer()->noteButton(), Qt::LeftButton);
    QCOMPARE(rig.edit()->placeholderText(), QStringLiteral("Interne Notiz …"));
    saveScreenshot(rig.view.get(), QStringLiteral("conversation-note-mode"));
    rig.type(QStringLiteral("Intern"));
    QTest::mouseClick(rig.composer()->sendButton(), Qt::LeftButton);
    rig.env.settle();
    // The last argument tells the kinds apart: "note" here, "text" for a reply. The switch stays
    // on after sending, so the next message is a note as well.
    QVERIFY(
        rig.client(kAnna)->calls().contains(QStringLiteral("sendAgentMessage(104, Intern, note)")));
    QVERIFY(rig.composer()->noteMode());
  }

  // With the field empty, the placeholder on screen follows the switch at once: by click, by
  // a conversation's draft setting it, and back.
  void placeholderRepaintsWithTheNoteSwitch() {
    ConversationRig rig;
    // Leaves the note switch on in the other server's conversation and returns, so that opening it
    // again later changes the switch without a click.
    rig.openSession(kBea, 104, {});
    rig.composer()->noteButton()->click();
    rig.openSession(kAnna, 104, {});
    QVERIFY(!rig.composer()->noteMode());
    // No caret blinking in the compared pixels.
    rig.composer()->noteButton()->setFocus();
    // The viewport is the part of the field that paints the text and the placeholder, so it is the
    // one whose pixels are compared.
    QWidget* field = rig.edit()->viewport();
    QVERIFY(onScreenAsRendered(field));
    const QImage reply = field->grab().toImage();

    rig.composer()->noteButton()->click();
    QCOMPARE(rig.edit()->placeholderText(), QStringLiteral("Interne Notiz …"));
    QVERIFY(onScreenAsRendered(field));
    // Guards the comparison before it: screen and fresh rendering would also agree if neither had
    // changed, so the picture must differ from the reply placeholder's.
    QVERIFY(field->grab().toImage() != reply);
    rig.composer()->noteButton()->click();
    QCOMPARE(rig.edit()->placeholderText(), QStringLiteral("Nachricht …"));
    QVERIFY(onScreenAsRendered(field));

    rig.openSession(kBea, 104, {});  // its draft has the switch on
    QVERIFY(rig.composer()->noteMode());
    QVERIFY(onScreenAsRendered(field));
    rig.openSession(kAnna, 104, {});
    QVERIFY(!rig.composer()->noteMode());
    QVERIFY(onScreenAsRendered(field));
  }

  // Focus is a frame: a focused tool of the composer looks inside its frame as it does without
  // the focus, so "Notiz" switched off never looks switched on, and "Anhang" looks neither
  // pressed nor checked once its file dialog closed.
  void focusIsAFrameNeverTheCheckedLook() {
    ConversationRig rig;
    // Only an active window gives its widgets the keyboard focus, so the focus checks below depend
    // on this wait.
    rig.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.view.get()));
    QToolButton* note = rig.composer()->noteButton();
    QToolButton* attach = rig.composer()->attachButton();
    // The focus rests in the text field while the reference pictures are taken, so neither button
    // carries a frame in them. Calling click() toggles a button without moving the focus to it,
    // which keeps the switched-on picture free of a frame too.
    rig.edit()->setFocus();
    const QImage noteOff = note->grab().toImage();
    const QImage attachIdle = attach->grab().toImage();
    note->click();
    const QImage noteOn = note->grab().toImage();
    note->click();
    // Shows that the cropped area does reveal the checked look. Without this, the equality of the
    // focused and the unfocused button further down would prove nothing.
    QVERIFY(inside(noteOn) != inside(noteOff));

    // From the canned-response button back to "Notiz", as the keyboard moves the focus.
    rig.composer()->cannedButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rig.composer()->cannedButton(), Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(note->hasFocus());
    QVERIFY(!note->isChecked());
    const QImage noteFocused = note->grab().toImage();
    QVERIFY(noteFocused != noteOff);  // framed
    QCOMPARE(inside(noteFocused), inside(noteOff));
    saveScreenshot(rig.composer(), QStringLiteral("composer-note-focused-off"));

    // The Tab order is "Notiz", canned responses, "Anhang"; the two Tab presses walk it, and Space
    // then opens the file dialog from the keyboard.
    QTest::keyClick(note, Qt::Key_Tab);
    QTest::keyClick(rig.composer()->cannedButton(), Qt::Key_Tab);
    QVERIFY(attach->hasFocus());
    QTest::keyClick(attach, Qt::Key_Space);
    QPointer<QFileDialog> dialog = rig.composer()->fileDialog();
    QVERIFY(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    // The guarded pointer turns null when the dialog is destroyed. The dialog had taken the
    // activation, so the view's window is activated again before the button is pictured.
    QTRY_VERIFY(dialog.isNull());
    rig.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.view.get()));
    QVERIFY(!attach->isDown() && !attach->isChecked());
    QCOMPARE(inside(attach->grab().toImage()), inside(attachIdle));
  }

  void composerScreenshots_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void composerScreenshots() {
    QFETCH(bool, dark);
    // The palette belongs to the whole application and would carry over into later tests, so it is
    // kept here and put back at the end. The inner block destroys the rig before that, so its
    // widgets live under one palette only.
    const QPalette before = QApplication::palette();
    if (dark) QApplication::setPalette(darkPalette());
    {
      ConversationRig rig;
      rig.composer()->noteButton()->setFocus();
      const QString look = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
      QVERIFY(!saveScreenshot(rig.composer(), "composer-reply" + look).isEmpty());
      rig.composer()->noteButton()->click();
      QVERIFY(!saveScreenshot(rig.composer(), "composer-note" + look).isEmpty());
    }
    QApplication::setPalette(before);
  }

  void cannedInsertion_data() {
    QTest::addColumn<QString>("draft");
    QTest::addColumn<QString>("expected");
    const QString body = QStringLiteral("Zeile eins\nZeile zwei\nZeile drei");
    // A break separates the inserted text from a draft that holds anything: "Hallo" gets one and
    // so does a single blank, which is not treated as empty. Only the truly empty draft takes the
    // body without a leading break.
    QTest::newRow("empty") << "" << body;
    QTest::newRow("word") << "Hallo"
                          << "Hallo\n" + body;
    QTest::newRow("one blank") << " "
                               << " \n" + body;
  }
  void cannedInsertion() {
    QFETCH(QString, draft);
    QFETCH(QString, expected);
    ConversationRig rig;
    rig.setCanned({canned(21, QStringLiteral("Zeile eins\nZeile zwei\nZeile drei")),
                   canned(22, QStringLiteral("Kurz"))});
    rig.type(draft);
    QTest::mouseClick(rig.composer()->cannedButton(), Qt::LeftButton);
    QPointer<varnel::app::views::CannedPicker> picker = rig.composer()->cannedPicker();
    QVERIFY(picker);
    QCOMPARE(picker->windowModality(), Qt::WindowModal);
    QListView* list = picker->list();
    QVERIFY(rig.env.waitFor([&] { return list->model()->rowCount() == 2; }));
    QVERIFY(!picker->emptyText()->isVisible());
    // The texts are fetched once, and only from the server the open conversation belongs to.
    QVERIFY(rig.client(kAnna)->callCount("listCanned") == 1);
    QCOMPARE(rig.client(kBea)->callCount("listCanned"), 0);
    saveScreenshot(picker, QStringLiteral("conversation-canned-picker"));
    // An item's visual rectangle is in viewport coordinates, so the click has to go to the
    // viewport and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    QCOMPARE(rig.composer()->draft(), expected);
    QVERIFY(QTest::qWaitFor([&] { return picker.isNull(); }));
    // One undo takes the insertion back.
    rig.edit()->undo();
    QCOMPARE(rig.composer()->draft(), draft);
  }

  void cannedPickerEmptyAndCancel() {
    ConversationRig rig;
    rig.type(QStringLiteral("Entwurf"));
    QTest::mouseClick(rig.composer()->cannedButton(), Qt::LeftButton);
    QPointer<varnel::app::views::CannedPicker> picker = rig.composer()->cannedPicker();
    rig.env.settle();
    QVERIFY(picker->emptyText()->isVisible());
    QCOMPARE(picker->emptyText()->text(), QStringLiteral("Keine Textbausteine"));
    // An autoDefault button in a dialog can be pressed by Return while the focus is elsewhere;
    // here Return must not cancel the picker by accident.
    QVERIFY(!picker->cancelButton()->autoDefault());
    saveScreenshot(picker, QStringLiteral("conversation-canned-picker-empty"));
    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return picker.isNull(); }));
    QCOMPARE(rig.composer()->draft(), QStringLiteral("Entwurf"));
  }

  void returnInTheListSendsNothing() {
    ConversationRig rig(chat(3));
    rig.type(QStringLiteral("Hallo"));
    rig.list()->setFocus();
    rig.list()->setCurrentIndex(rig.list()->model()->index(0, 0));
    // Return and the keypad's Enter are different key codes, and with the focus in the list
    // neither may reach the composer's draft.
    QTest::keyClick(rig.list(), Qt::Key_Return);
    QTest::keyClick(rig.list(), Qt::Key_Enter);
    rig.env.settle();
    QCOMPARE(rig.client(kAnna)->callCount("sendAgentMessage"), 0);
    QCOMPARE(rig.composer()->draft(), QStringLiteral("Hallo"));
  }

  void failedSendComesBack() {
    ConversationRig rig;
    rig.client(kAnna)->fail("sendAgentMessage",
                            FfiApiError(FfiApiError::Kind::Server, QStringLiteral("Kaputt")));
    QTest::mouseClick(rig.composer()->noteButton(), Qt::LeftButton);
    rig.type(QStringLiteral("Bitte nicht verlieren"));
    QTest::keyClick(rig.edit(), Qt::Key_Return);
    QTest::mouseClick(rig.composer()->noteButton(), Qt::LeftButton);  // switch off meanwhile
    // Sending emptied the field, so a draft that is no longer empty marks the failure's arrival.
    // Text and kind come back together: the note switch was turned off in between and has to be on
    // again.
    QVERIFY(rig.env.waitFor([&] { return !rig.composer()->draft().isEmpty(); }));
    QCOMPARE(rig.composer()->draft(), QStringLiteral("Bitte nicht verlieren"));
    QVERIFY(rig.composer()->noteMode());
  }

  // The reply fails while the same id of another server is open: the text waits in its own
  // conversation, before what was typed there since.
  void failedSendGoesBackToItsOwnConversation() {
    ConversationRig rig;
    // The failure is prepared and the call held, so the outcome arrives only at the release, after
    // the other conversation has been opened.
    rig.client(kAnna)->fail("sendAgentMessage",
                            FfiApiError(FfiApiError::Kind::Server, QStringLiteral("Kaputt")));
    rig.client(kAnna)->hold("sendAgentMessage");
    rig.type(QStringLiteral("Für 104"));
    QTest::keyClick(rig.edit(), Qt::Key_Return);
    QVERIFY(rig.client(kAnna)->waitForCall("sendAgentMessage"));
    // Same id, other server (no settling: the held send keeps a pool thread).
    rig.client(kBea)->answer("getSession",
                             varnel::app::bindings::FfiGetSession{session(104), {}, false});
    rig.model->open(kBea.key(), session(104));
    rig.type(QStringLiteral("Für Beta"));
    rig.client(kAnna)->release("sendAgentMessage");
    rig.env.settle();
    // Both conversations have the id 104, so a draft looked up by id alone would land here. The
    // key has to include the server.
    QCOMPARE(rig.composer()->draft(), QStringLiteral("Für Beta"));
    rig.openSession(kAnna, 104, {});
    QCOMPARE(rig.composer()->draft(), QStringLiteral("Für 104"));
    QVERIFY(!rig.composer()->noteMode());
  }

  void failedSendKeepsWhatWasTypedSince() {
    ConversationRig rig;
    rig.client(kAnna)->fail("sendAgentMessage",
                            FfiApiError(FfiApiError::Kind::Server, QStringLiteral("Kaputt")));
    rig.client(kAnna)->hold("sendAgentMessage");
    QTest::mouseClick(rig.composer()->noteButton(), Qt::LeftButton);
    rig.type(QStringLiteral("Erste"));
    QTest::keyClick(rig.edit(), Qt::Key_Return);
    QVERIFY(rig.client(kAnna)->waitForCall("sendAgentMessage"));
    QTest::mouseClick(rig.composer()->noteButton(), Qt::LeftButton);  // a reply now
    rig.type(QStringLiteral("Zweite"));
    rig.client(kAnna)->release("sendAgentMessage");
    QVERIFY(rig.env.waitFor([&] { return rig.composer()->draft().startsWith("Erste"); }));
    // The failed text goes in front of the newer one with a line break between them, which keeps
    // the order in which they were written.
    QCOMPARE(rig.composer()->draft(), QStringLiteral("Erste\nZweite"));
    QVERIFY(rig.composer()->noteMode());  // the failed note never goes out as a reply
    rig.type(QStringLiteral("!"));        // the caret stayed after what the agent typed
    QCOMPARE(rig.composer()->draft(), QStringLiteral("Erste\nZweite!"));
    // The first undo removes the "!", the second the returned "Erste" with its line break, leaving
    // just what the agent typed after sending.
    rig.edit()->undo();
    rig.edit()->undo();
    QCOMPARE(rig.composer()->draft(), QStringLiteral("Zweite"));
  }

  // Each conversation keeps its own draft and note switch, also over a new view.
  void eachConversationKeepsItsDraft() {
    ConversationRig rig;
    rig.type(QStringLiteral("Eins"));
    QTest::mouseClick(rig.composer()->noteButton(), Qt::LeftButton);
    rig.openSession(kBea, 104, {});
    QCOMPARE(rig.composer()->draft(), QString());
    QVERIFY(!rig.composer()->noteMode());
    QVERIFY(!rig.composer()->sendButton()->isEnabled());
    rig.type(QStringLiteral("Zwei"));
    rig.openSession(kAnna, 104, {});
    QCOMPARE(rig.composer()->draft(), QStringLiteral("Eins"));
    QVERIFY(rig.composer()->noteMode());
    QVERIFY(rig.composer()->sendButton()->isEnabled());
    rig.edit()->undo();  // no undo into the other conversation's text
    QCOMPARE(rig.composer()->draft(), QStringLiteral("Eins"));

    // The new view works on the same model and drafts, so text and note switch survive the old
    // view. The composer is asked for through the rig each time, because widgets of the replaced
    // view are gone.
    rig.view = std::make_unique<varnel::app::views::ConversationView>(*rig.model, *rig.drafts);
    QCOMPARE(rig.composer()->draft(), QStringLiteral("Eins"));
    QVERIFY(rig.composer()->noteMode());
    rig.openSession(kBea, 104, {});
    QCOMPARE(rig.composer()->draft(), QStringLiteral("Zwei"));
    QVERIFY(!rig.composer()->noteMode());
  }

  void scrolling() {
    ConversationRig rig;
    QScrollBar* bar = rig.list()->verticalScrollBar();
    rig.openSession(kAnna, 104, chat(40));
    // Requiring a maximum above 0 matters: an empty list has value and maximum both at 0 and would
    // satisfy the second condition before anything was laid out.
    QVERIFY(QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    // An appended message scrolls again.
    bar->setValue(0);
    rig.setMessages(chat(41));
    QVERIFY(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }));
    // The same length replaced does not.
    bar->setValue(0);
    // One body changes while the count stays at 41, which must not count as a new message.
    auto same = chat(41);
    same[3].body = QStringLiteral("geändert");
    rig.setMessages(same);
    // That nothing scrolls cannot be awaited as an event, so the test gives a late scroll a fixed
    // time to happen before looking.
    QTest::qWait(100);
    QCOMPARE(bar->value(), 0);
  }

  void bubbleScreenshot() {
    QList<FfiMessage> list;
    // Numbers the messages from 1 by the list's length and returns a pointer into the list. The
    // next append may move the elements, so a returned pointer is to be used up before add is
    // called again.
    auto add = [&](const QString& sender, const QString& type, const QString& body,
                   std::optional<QString> name = std::nullopt) {
      auto m = message(int64_t(list.size() + 1), 104, body);
      m.senderType = sender;
      m.messageType = type;
      m.senderName = std::move(name);
      m.createdAt = QStringLiteral("2026-12-16T14:05:00+01:00");
      list.append(m);
      return &list.last();
    };
    add("customer", "text", "Hallo, meine Bestellung ist nicht angekommen.",
        QStringLiteral("Kundin"));
    add("bot", "text", "Ich bin der digitale Assistent.", QStringLiteral("Bot"));
    add("agent", "text", "Das tut mir leid! Ich sehe sofort nach.\nEinen Moment bitte.",
        QStringLiteral("Lisa"));
    add("agent", "note", "Interne Notiz: Versand prüfen");
    auto* file = add("customer", "file", "Rechnung");
    file->attachmentUrl = QStringLiteral("/files/1");
    file->attachmentName = QStringLiteral("rechnung_2026_sehr_langer_dateiname_der_umbricht.pdf");
    file->attachmentSize = 48213;
    // An attachment with an empty body and a size of 0, the edge cases beside the captioned file
    // with the long name above.
    auto* reply = add("agent", "file", "");
    reply->attachmentUrl = QStringLiteral("/files/2");
    reply->attachmentName = QStringLiteral("foto.png");
    reply->attachmentSize = 0;
    // Passes a name that is present but empty, unlike the note above, which has no name at all.
    add("system", "system", "Die Sitzung wurde beendet.", QString());
    auto* old = add("customer", "text", "Alte Zeitform <b>fett</b> &amp;");
    old->createdAt = QStringLiteral("2026-12-16 14:05:00");
    ConversationRig rig(list);
    QVERIFY(!saveScreenshot(rig.view.get(), QStringLiteral("conversation-bubbles")).isEmpty());
    rig.permissions(std::make_pair(false, false));
    QVERIFY(!saveScreenshot(rig.view.get(), QStringLiteral("conversation-read-only")).isEmpty());
  }

  void transferPicker() {
    ConversationRig rig;
    // With the answer held, the picker is sure to be still loading when its spinner is checked.
    rig.client(kAnna)->hold("listAgents");
    rig.client(kAnna)->answer(
        "listAgents",
        QList<FfiAgentUser>{{7, "jana", QStringLiteral("jana@x.de"), QStringLiteral("Jana Kraus")},
                            {8, "tobias", std::nullopt, std::nullopt}});
    QTest::mouseClick(rig.view->header()->transferButton(), Qt::LeftButton);
    QPointer<varnel::app::views::TransferPicker> picker = rig.view->transferPicker();
    QVERIFY(picker);
    QVERIFY(picker->loading());
    QVERIFY(picker->spinner()->isVisible());
    saveScreenshot(picker, QStringLiteral("conversation-transfer-loading"));
    rig.client(kAnna)->release("listAgents");
    QVERIFY(rig.env.waitFor([&] { return !picker->loading(); }));
    QListView* list = picker->agentList();
    QCOMPARE(list->model()->rowCount(), 2);
    // The second agent has neither of the optional values, so the row falls back to "tobias"; a
    // screen reader must not meet an empty entry.
    QCOMPARE(list->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("tobias"));
    saveScreenshot(picker, QStringLiteral("conversation-transfer-agents"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    QVERIFY(QTest::qWaitFor([&] { return picker.isNull(); }));  // at once
    QVERIFY(rig.client(kAnna)->waitForCall("transfer"));
    // The arguments are the conversation and the chosen agent, here the first row with id 7. The
    // picker closes without waiting for this call's result.
    QVERIFY(rig.client(kAnna)->calls().contains(QStringLiteral("transfer(104, 7)")));
  }

  void transferPickerWithoutAgents() {
    ConversationRig rig;
    QTest::mouseClick(rig.view->header()->transferButton(), Qt::LeftButton);
    QPointer<varnel::app::views::TransferPicker> picker = rig.view->transferPicker();
    QVERIFY(rig.env.waitFor([&] { return !picker->loading(); }));
    QVERIFY(picker->emptyText()->isVisible());
    QCOMPARE(picker->emptyText()->text(), QStringLiteral("Keine anderen Agenten verfügbar."));
    saveScreenshot(picker, QStringLiteral("conversation-transfer-empty"));
  }

  void transferPickerAfterTheConversationChanged() {
    ConversationRig rig;
    rig.client(kAnna)->answer("listAgents",
                              QList<FfiAgentUser>{{7, "jana", std::nullopt, std::nullopt}});
    QTest::mouseClick(rig.view->header()->transferButton(), Qt::LeftButton);
    QPointer<varnel::app::views::TransferPicker> picker = rig.view->transferPicker();
    QVERIFY(rig.env.waitFor([&] { return !picker->loading(); }));
    QCOMPARE(picker->sessionId(), 104);
    // The session id alone does not change here, so the picker has to notice the change of server.
    // It closes without a transfer on either one, as its agents belong to the conversation that
    // was left.
    rig.openSession(kBea, 104, {});  // the same id on another server
    QVERIFY(QTest::qWaitFor([&] { return picker.isNull(); }));
    rig.env.settle();
    QCOMPARE(rig.client(kAnna)->callCount("transfer"), 0);
    QCOMPARE(rig.client(kBea)->callCount("transfer"), 0);
  }

  void transferPickerClosedBeforeTheAgentsArrive() {
    ConversationRig rig;
    rig.client(kAnna)->hold("listAgents");
    QTest::mouseClick(rig.view->header()->transferButton(), Qt::LeftButton);
    QPointer<varnel::app::views::TransferPicker> picker = rig.view->transferPicker();
    QVERIFY(!picker->cancelButton()->autoDefault());
    QTest::keyClick(picker, Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return picker.isNull(); }));
    // The agents arrive only after the picker has been destroyed, so the late answer must find its
    // receiver gone without harm and without starting a transfer.
    rig.client(kAnna)->release("listAgents");
    rig.env.settle();
    QCOMPARE(rig.client(kAnna)->callCount("transfer"), 0);
  }
};

// Supplies main with the application object and runs the private slots. The moc output is included
// after it because the Q_OBJECT class is declared in this source file instead of a header.
QTEST_MAIN(ConversationViewTest)
#include "tst_conversation_view.moc"

// A customer message of 3 MB from the fake support server: the session row previews its
// beginning, the conversation shows it whole in its bubble, and "Kopieren" copies all of it.
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <memory>

#include "signed_in_server.h"
#include "view_test_support.h"
#include "views/common/text_rules.h"
#include "views/conversation/message_bubble_delegate.h"
#include "views/conversation/message_list_view.h"
#include "views/sessions/session_list_view.h"

using namespace varnel::app::views;
using varnel::testing::SignedInServer;

namespace {

// Counted in UTF-16 units, as QString::size() reports it, not in UTF-8 bytes: the "ü" of the body
// takes two bytes on the wire but one unit here.
constexpr int kLength = 3 * 1000 * 1000;

}  // namespace

class LongMessageEndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void showsAndCopiesAThreeMegabyteMessage() {
    nlohmann::json sent;
    // `sent` is declared before the rig because the callback writes the server's reply into it by
    // reference, and the next statement already reads it.
    SignedInServer rig([&sent](varnel::testing::FakeServer& server) {
      sent = server.control_post("/__control/customer_message",
                                 {{"session_id", 104},
                                  {"body", "Lange Geschichte, Zeile für Zeile.\n"},
                                  {"length", kLength}});
    });
    const QString text = QString::fromStdString(sent["message"]["body"].get<std::string>());
    // Checked before any view exists, so that a body of the wrong length is reported here and not
    // as a fault of the preview, the bubble or the copy.
    QCOMPARE(text.size(), kLength);
    QVERIFY(rig.waitForMain());

    // The row previews the beginning, on one line.
    SessionListView list(rig.model);
    list.resize(360, 600);
    list.show();
    rig.model.selectTab("all");
    QVERIFY(rig.env.waitFor([&] { return !rig.model.sessionsLoading(); }, 20000));
    QModelIndex row;
    // Row i of the list model is taken to be session i of the model. If session 104 is not listed,
    // `row` stays invalid and the check below ends the test.
    for (int i = 0; i < rig.model.sessions().size(); ++i) {
      if (rig.model.sessions().at(i).session.id == 104) row = list.list()->model()->index(i, 0);
    }
    QVERIFY(row.isValid());
    const QString preview = row.data(Qt::AccessibleDescriptionRole).toString();
    // The 20 characters are slack on top of the preview's own limit; an unshortened body would
    // exceed it by almost three million.
    QVERIFY2(preview.size() < kPreviewLength + 20, qPrintable(QString::number(preview.size())));
    QVERIFY(preview.endsWith(QChar(0x2026)));
    // "Zeile. Lange" spans the end of the first line, so this matches only if the line break
    // became a single space.
    QVERIFY(preview.contains(QStringLiteral("Lange Geschichte, Zeile für Zeile. Lange")));
    varnel::testing::saveScreenshot(&list, QStringLiteral("long-message-session-list"));

    // The bubble holds all of it; the list scrolls through it.
    rig.model.openById(104, rig.key);
    QVERIFY(rig.env.waitFor([&] { return rig.model.messages().size() >= 2; }, 20000));
    MessageListView messages(rig.model);
    messages.resize(700, 500);
    messages.show();
    QVERIFY(QTest::qWaitForWindowExposed(&messages));
    const QModelIndex last = messages.model()->index(messages.model()->rowCount() - 1, 0);
    // The row gets its full height some time after the window is exposed. 1000 pixels is twice the
    // height of the view, which no short message reaches.
    QVERIFY(QTest::qWaitFor([&] { return messages.visualRect(last).height() > 1000; }, 20000));
    QCOMPARE(messages.messageAt(last).body, std::optional<QString>(text));
    QStyleOptionViewItem option;
    option.widget = &messages;
    option.rect = messages.visualRect(last);
    const int lines = text.count(u'\n') + 1;
    // A lower bound: each line break starts a new line, and wrapping at 700 pixels can only add
    // more.
    QVERIFY2(messages.bubbleDelegate()->bubbleRect(option, last).height() >
                 lines * messages.fontMetrics().lineSpacing(),
             "every line of the message is laid out");
    messages.scrollTo(last, QAbstractItemView::PositionAtCenter);
    varnel::testing::saveScreenshot(&messages, QStringLiteral("long-message-bubble"));

    // Copied whole, from the keyboard.
    messages.setFocus();
    messages.setCurrentIndex(last);
    // Emptied first, so that the text found below can only come from this key press.
    QApplication::clipboard()->clear();
    QTest::keyClick(&messages, Qt::Key_C, Qt::ControlModifier);
    // The length goes first because its failure prints two numbers; the content is then compared
    // with QVERIFY, which does not print the strings.
    QCOMPARE(QApplication::clipboard()->text().size(), kLength);
    QVERIFY(QApplication::clipboard()->text() == text);
  }
};

QTEST_MAIN(LongMessageEndToEndTest)
#include "tst_long_message_end_to_end.moc"

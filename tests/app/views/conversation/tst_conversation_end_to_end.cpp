// The conversation view against the real core and the fake support server: reply, note,
// upload, a refused file type, take-over, transfer and close, each seen in the request log; a
// reply or upload failing after its account was signed out; a failed upload sent again.
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "signed_in_server.h"
#include "view_test_support.h"
#include "views/conversation/composer_bar.h"
#include "views/conversation/composer_edit.h"
#include "views/conversation/conversation_drafts.h"
#include "views/conversation/conversation_header.h"
#include "views/conversation/conversation_view.h"
#include "views/conversation/failed_upload_strip.h"
#include "views/conversation/transfer_picker.h"

using varnel::app::views::ConversationDrafts;
using varnel::testing::SignedInServer;

// Simulated clicks and key presses go through a ConversationView into the session model, which
// talks to a fake support server; the outcome is read back from the widgets, the model and the
// server's request log. Answers arrive asynchronously, so a step is followed by waitFor on the
// state it should produce before the next one starts. Each test function builds its own
// SignedInServer, so the exact request counts start from nothing. Drafts and view hold on to the
// rig's model and are therefore declared after it, which destroys them first.
class ConversationEndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs as one chain on a single conversation: the reply, note and upload are counted from the
  // same starting number of messages, and transfer and close act on the conversation taken over at
  // the start. A step moved or removed changes the numbers that later steps expect.
  void workThroughAConversation() {
    SignedInServer rig;
    QVERIFY(rig.waitForMain());

    rig.model.selectTab("all");
    QVERIFY(rig.env.waitFor([&] { return !rig.model.sessionsLoading(); }, 20000));
    rig.model.openById(102, rig.key);  // queued
    QVERIFY(rig.env.waitFor([&] { return !rig.model.messages().isEmpty(); }, 20000));

    varnel::app::views::ConversationDrafts drafts(rig.model);
    varnel::app::views::ConversationView view(rig.model, drafts);
    view.resize(900, 600);
    // The view has to be shown, because isVisible() of a child stays false while its window is
    // hidden and the button checks below would then mean nothing.
    view.show();
    auto* header = view.header();
    auto* composer = view.composer();

    // Take-over: the header follows the refreshed record.
    QVERIFY(header->assignButton()->isVisible());
    QTest::mouseClick(header->assignButton(), Qt::LeftButton);
    QVERIFY(rig.env.waitFor([&] { return !header->assignButton()->isVisible(); }, 20000));
    // Exactly one request: the button disappearing must come from a single assignment, not from a
    // repeated one.
    QCOMPARE(rig.server.requests_for("assign_to_me").size(), 1u);

    // Reply and note.
    const qsizetype before = rig.model.messages().size();
    composer->edit()->setFocus();
    // The blanks around the text are typed on purpose. The message that comes back is "Guten Tag",
    // so the ends are trimmed on the way while the blank inside stays.
    QTest::keyClicks(composer->edit(), "  Guten Tag  ");
    QTest::keyClick(composer->edit(), Qt::Key_Return);
    // Compared for equality with the starting count: before + 1 here, + 2 after the note, + 3
    // after the upload. A step that added two messages would overshoot and could time out instead
    // of passing.
    QVERIFY(rig.env.waitFor([&] { return rig.model.messages().size() == before + 1; }, 20000));
    QCOMPARE(rig.model.messages().last().body, QStringLiteral("Guten Tag"));
    // Switches the composer to a note. Replies and notes travel through the same
    // send_agent_message action, which is why two requests are expected below and the message type
    // is what tells them apart.
    QTest::mouseClick(composer->noteButton(), Qt::LeftButton);
    QTest::keyClicks(composer->edit(), "Intern");
    QTest::mouseClick(composer->sendButton(), Qt::LeftButton);
    QVERIFY(rig.env.waitFor([&] { return rig.model.messages().size() == before + 2; }, 20000));
    QCOMPARE(rig.model.messages().last().messageType, QStringLiteral("note"));
    QCOMPARE(rig.server.requests_for("send_agent_message").size(), 2u);
    varnel::testing::saveScreenshot(&view, QStringLiteral("conversation-end-to-end"));

    // Upload through the file dialog; a .sh is refused by type.
    const QString txt = rig.env.dir.filePath("notiz.txt");
    const QString sh = rig.env.dir.filePath("skript.sh");
    // The QFile goes out of scope at the end of each pass, which flushes and closes it, so both
    // files have their content on disk before one is picked.
    for (const QString& path : {txt, sh}) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("Hallo\n");
    }
    QTest::mouseClick(composer->attachButton(), Qt::LeftButton);
    QVERIFY(composer->fileDialog());
    QCOMPARE(composer->fileDialog()->windowModality(), Qt::WindowModal);
    // The dialog's signal is emitted by hand in place of choosing a file in it. The reject() that
    // follows merely closes the dialog and selects nothing further.
    Q_EMIT composer->fileDialog()->fileSelected(txt);
    composer->fileDialog()->reject();
    QVERIFY(rig.env.waitFor([&] { return rig.model.messages().size() == before + 3; }, 20000));
    QCOMPARE(rig.model.messages().last().attachmentName, QStringLiteral("notiz.txt"));
    QVERIFY(!rig.server.requests_for("upload_init").empty());
    QTest::mouseClick(composer->attachButton(), Qt::LeftButton);
    Q_EMIT composer->fileDialog()->fileSelected(sh);
    composer->fileDialog()->reject();
    // The refusal reaches the agent as the model's error message, which names the extension; for
    // skript.sh that is ".sh".
    QVERIFY(rig.env.waitFor([&] { return rig.model.errorMessage().has_value(); }, 20000));
    QCOMPARE(*rig.model.errorMessage(), QStringLiteral("Dateityp nicht erlaubt: .sh"));

    // Transfer through the picker, then close.
    QTest::mouseClick(header->transferButton(), Qt::LeftButton);
    // A QPointer becomes null when the picker is destroyed, so the wait below tests it before
    // asking whether it is still loading.
    QPointer<varnel::app::views::TransferPicker> picker = view.transferPicker();
    QVERIFY(rig.env.waitFor([&] { return picker && !picker->loading(); }, 20000));
    QListView* agents = picker->agentList();
    // Row 1 is clicked next, so the list needs at least two rows; with fewer, visualRect() would
    // be empty and the click would hit no agent.
    QVERIFY(agents->model()->rowCount() > 1);
    // The click goes to the viewport, not to the list itself, because visualRect() gives viewport
    // coordinates.
    QTest::mouseClick(agents->viewport(), Qt::LeftButton, {},
                      agents->visualRect(agents->model()->index(1, 0)).center());
    QVERIFY(
        rig.env.waitFor([&] { return rig.server.requests_for("transfer").size() == 1; }, 20000));
    // The result is not checked: this holds back the close until three get_session requests are
    // logged or 20 seconds have passed, and cannot fail the test by itself.
    rig.env.waitFor([&] { return rig.server.requests_for("get_session").size() >= 3; }, 20000);
    QTest::mouseClick(header->closeButton(), Qt::LeftButton);
    QVERIFY(rig.env.waitFor([&] { return rig.server.requests_for("close_session").size() == 1; },
                            20000));
    // The logged request alone is not enough; the button goes away once the view has taken in the
    // closed state.
    QVERIFY(rig.env.waitFor([&] { return !header->closeButton()->isVisible(); }, 20000));
  }

  // The server refuses the write late; meanwhile its token was revoked and a fetch of the
  // conversation signed the account out. The reply's text is back in its conversation's draft and
  // in the composer once the agent signed in again; the upload reports its conversation and file.
  void aWriteFailingAfterASignOutIsNotLost_data() {
    // The action names both the request to be refused and the one to wait for. An empty restored
    // text marks the upload row, and the test branches on that.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("restored");
    QTest::newRow("reply") << "send_agent_message"
                           << "Bitte einen Moment";
    QTest::newRow("upload") << "upload_init"
                            << "";
  }
  // The order is what matters: script the late refusal, start the write, see it arrive at the
  // server, revoke the token, let a fetch sign the account out, and then receive the refusal. The
  // checks in the middle prove that the sign-out came first.
  void aWriteFailingAfterASignOutIsNotLost() {
    QFETCH(QString, action);
    QFETCH(QString, restored);
    SignedInServer rig;
    QVERIFY(rig.waitForMain());
    rig.model.openById(104, rig.key);
    QVERIFY(rig.env.waitFor([&] { return !rig.model.messages().isEmpty(); }, 20000));
    ConversationDrafts drafts(rig.model);
    varnel::app::views::ConversationView view(rig.model, drafts);
    view.resize(900, 600);
    view.show();
    auto* composer = view.composer();
    QSignalSpy uploadFailed(&rig.model, &varnel::app::model::SessionModel::uploadFailed);

    // Has to be set before the write starts. The delay of 3000 ms is the time in which the
    // revocation and the sign-out must happen while the write is still unanswered.
    rig.server.script_fault(action.toStdString(),
                            {{"kind", "status"}, {"status", 401}, {"delay_ms", 3000}});
    if (restored.isEmpty()) {
      const QString path = rig.env.dir.filePath("notiz.txt");
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("Hallo\n");
      // Closed explicitly because the QFile is still in scope when the upload starts, and buffered
      // text might not be on disk yet.
      file.close();
      QTest::mouseClick(composer->attachButton(), Qt::LeftButton);
      Q_EMIT composer->fileDialog()->fileSelected(path);
      composer->fileDialog()->reject();
    } else {
      composer->edit()->setFocus();
      QTest::keyClicks(composer->edit(), restored);
      QTest::keyClick(composer->edit(), Qt::Key_Return);
      // Sending empties the draft at once, so text found there later can only have been put back
      // by the failure.
      QCOMPARE(composer->draft(), QString());
    }
    // The write must be at the server before the token is revoked; otherwise the write itself
    // could be the request that meets the revoked token.
    QVERIFY(rig.env.waitFor([&] { return !rig.server.requests_for(action.toStdString()).empty(); },
                            20000));
    rig.server.control_post("/__control/revoke", {{"login", "anna"}});
    // Fetching the conversation anew meets the revoked token first.
    rig.model.open(rig.key, *rig.model.selected());
    QVERIFY(rig.env.waitFor([&] { return !rig.model.meByAccount().contains(rig.key); }, 20000));
    // Signed out before the write failed.
    const ConversationDrafts::Key conversation(rig.key, 104);
    // Neither outcome may have happened yet. If one had, the failure would have come before the
    // sign-out and the test would cover the wrong case.
    QCOMPARE(drafts.draft(conversation).text, QString());
    QVERIFY(uploadFailed.isEmpty());

    // Waits for either outcome, so that a wrong one fails in the comparisons below instead of
    // running into the timeout. A reply gives the text and no signal; an upload gives one signal
    // and leaves the draft empty.
    QVERIFY(rig.env.waitFor(
        [&] { return !drafts.draft(conversation).text.isEmpty() || !uploadFailed.isEmpty(); },
        20000));
    QCOMPARE(drafts.draft(conversation).text, restored);
    QCOMPARE(uploadFailed.count(), restored.isEmpty() ? 1 : 0);
    if (restored.isEmpty()) {
      QCOMPARE(uploadFailed.at(0),
               (QVariantList{rig.key, qint64(104), QStringLiteral("notiz.txt")}));
    }
    QVERIFY(rig.model.errorMessage().has_value());
    // The server kept nothing of it.
    if (restored.isEmpty()) {
      QVERIFY(rig.server.requests_for("upload_finalize").empty());
    } else {
      const nlohmann::json state = rig.server.state();
      // Messages are grouped under the conversation's id as a string key, and a message without a
      // body key counts as having an empty one.
      for (const auto& message : state["messages"]["104"]) {
        QVERIFY(message.value("body", std::string()) != restored.toStdString());
      }
    }

    rig.model.loginPassword(QString::fromStdString(rig.server.base_url()), "anna", "passwort1");
    QVERIFY(rig.env.waitFor([&] { return rig.model.meByAccount().contains(rig.key); }, 20000));
    rig.model.openById(104, rig.key);
    QVERIFY(rig.env.waitFor([&] { return rig.model.selected().has_value(); }, 20000));
    // The view was not rebuilt, so the same composer has to pick the draft up when conversation
    // 104 is opened again. In the upload row this checks that it stays empty.
    QCOMPARE(composer->draft(), restored);
  }

  // A file the server did not take (a server error; a refusal once the agent signed the account
  // out) is named in its conversation with why, also in the view made after the next sign-in;
  // "Erneut senden" reads it again and brings it into the conversation.
  void aFailedUploadCanBeSentAgain_data() {
    QTest::addColumn<bool>("signOut");
    QTest::newRow("server error") << false;
    QTest::newRow("refused after a sign-out") << true;
  }
  // Both rows share the middle part: one failed upload held by the model with its account,
  // conversation, file name and reason. They differ in how the failure is brought about and in
  // whether the view is replaced before the retry.
  void aFailedUploadCanBeSentAgain() {
    QFETCH(bool, signOut);
    SignedInServer rig;
    QVERIFY(rig.waitForMain());
    rig.model.openById(104, rig.key);
    QVERIFY(rig.env.waitFor([&] { return !rig.model.messages().isEmpty(); }, 20000));
    ConversationDrafts drafts(rig.model);
    // Held by pointer because the sign-out row replaces the view halfway, while the drafts and the
    // model live on.
    auto view = std::make_unique<varnel::app::views::ConversationView>(rig.model, drafts);
    view->resize(900, 600);
    view->show();

    if (signOut) {
      // The late answer leaves time to sign out while upload_init is pending. The other row fails
      // without a delay and has its fault lifted just before the retry.
      rig.server.script_fault("upload_init",
                              {{"kind", "status"}, {"status", 401}, {"delay_ms", 3000}});
    } else {
      rig.server.script_fault(
          "upload_init",
          {{"kind", "status"}, {"status", 500}, {"error", "Speicher voll"}, {"times", -1}});
    }
    const QString path = rig.env.dir.filePath("notiz.txt");
    {
      // The inner scope closes the file before it is picked. The file then stays in place, because
      // the retry reads it from the same path.
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("Hallo\n");
    }
    view->composer()->openFileDialog();
    Q_EMIT view->composer()->fileDialog()->fileSelected(path);
    view->composer()->fileDialog()->reject();
    if (signOut) {
      QVERIFY(
          rig.env.waitFor([&] { return !rig.server.requests_for("upload_init").empty(); }, 20000));
      // Signing out takes the selection away at once, without a wait, so the failure arrives when
      // no conversation is open.
      rig.model.logout(rig.key);
      QVERIFY(!rig.model.selected());
    }
    QVERIFY(rig.env.waitFor([&] { return !rig.model.failedUploads().isEmpty(); }, 30000));
    // A copy, not a reference: the reason is still compared with the strip's text after the
    // sign-in.
    const auto failed = rig.model.failedUploads().constFirst();
    QCOMPARE(rig.model.failedUploads().size(), 1);
    QCOMPARE(failed.accountKey, rig.key);
    QCOMPARE(failed.sessionId, int64_t(104));
    QCOMPARE(failed.fileName, QStringLiteral("notiz.txt"));
    QVERIFY(!failed.reason.isEmpty());
    // The error text scripted for the server-error row must come through unchanged; for the
    // refusal it is enough that some reason is given.
    if (!signOut) QCOMPARE(failed.reason, QStringLiteral("Speicher voll"));
    QVERIFY(rig.server.requests_for("upload_finalize").empty());

    if (signOut) {
      rig.model.loginPassword(QString::fromStdString(rig.server.base_url()), "anna", "passwort1");
      QVERIFY(rig.env.waitFor([&] { return rig.model.meByAccount().contains(rig.key); }, 20000));
      rig.model.openById(104, rig.key);
      // The conversation is selected before the new view is built. That view did not exist when
      // the upload failed, so it has to show the failure from what the model kept.
      QVERIFY(rig.env.waitFor([&] { return rig.model.selected().has_value(); }, 20000));
      // The program builds the conversation anew after the sign-in screen.
      view = std::make_unique<varnel::app::views::ConversationView>(rig.model, drafts);
      view->resize(900, 600);
      view->show();
    } else {
      rig.server.clear_faults();
    }
    // Fetched after the view may have been replaced; a strip taken from the old view would be a
    // dangling pointer by now.
    varnel::app::views::FailedUploadStrip* strip = view->failedUploads();
    QVERIFY(strip->isVisible());
    QCOMPARE(strip->label()->text(),
             QStringLiteral("„notiz.txt“ wurde nicht gesendet: ") + failed.reason);
    varnel::testing::saveScreenshot(view.get(), signOut
                                                    ? QStringLiteral("failed-upload-after-sign-in")
                                                    : QStringLiteral("failed-upload-server-error"));

    // Retries by keyboard, since Space presses a button that has the focus; this also shows the
    // button can be used without a mouse.
    strip->retryButton()->setFocus();
    QTest::keyClick(strip->retryButton(), Qt::Key_Space);
    QVERIFY(rig.env.waitFor(
        [&] {
          const auto& messages = rig.model.messages();
          return !messages.isEmpty() && messages.constLast().attachmentName == "notiz.txt";
        },
        20000));
    // Success has to clear both the strip and the model's list. The single upload_finalize belongs
    // to the retry, as the log held none after the failed attempt.
    QVERIFY(!strip->isVisible());
    QVERIFY(rig.model.failedUploads().isEmpty());
    QCOMPARE(rig.server.requests_for("upload_finalize").size(), 1u);
  }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in this .cpp;
// without it the meta-object code is missing at link time.
QTEST_MAIN(ConversationEndToEndTest)
#include "tst_conversation_end_to_end.moc"

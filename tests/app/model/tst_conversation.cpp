// The open conversation over fake clients: opening under the right account, sending, uploads,
// attachments, session actions and the agent list.
#include <sys/stat.h>

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "session_rig.h"

using namespace varnel::app::model;
using namespace varnel::testing;
using varnel::app::bindings::FfiAgentUser;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiGetSession;
using varnel::app::bindings::FfiMessage;
using varnel::app::bindings::FfiSessionList;
using varnel::app::platform::tokenItemName;

namespace {

const QString kA = QStringLiteral("https://a.example");
const QString kB = QStringLiteral("https://b.example");
// Both accounts carry the number 1 and the tests open session 104 on each of them, so code that
// went by an id alone would mix them up.
const SessionRig::Account anna{kA, 1, "Alpha"};
const SessionRig::Account bea{kB, 1, "Beta"};

// Several tests compare the error message with this exact text, so the two have to change
// together.
FfiApiError conflict() {
  return FfiApiError(FfiApiError::Kind::Conflict, QStringLiteral("Sitzung ist bereits vergeben"));
}

// A rig with both accounts signed in and anna's session 104 open with message 1.
struct OpenRig : SessionRig {
  // writeLane goes to SessionRig unchanged; the two tests that keep a write held across a sign-out
  // or fill the read pool turn it on.
  explicit OpenRig(bool writeLane = false) : SessionRig({anna, bea}, writeLane) {
    signInAll();
    // Set before open, which fetches the record. This one getSession call is part of later counts
    // on anna's client: a test that expects 1 means that nothing further was fetched.
    client(anna)->answer("getSession",
                         FfiGetSession{session(104), {message(1, 104, "Hallo")}, false});
    model->open(anna.key(), session(104));
    env.settle();
  }
  // A small file to upload, in the test's folder.
  QString reportFile() {
    const QString path = env.dir.filePath("bericht.txt");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write("Bericht");
    return path;
  }
};

QList<int64_t> ids(const QList<FfiMessage>& messages) {
  QList<int64_t> out;
  for (const auto& m : messages) out.append(m.id);
  return out;
}

}  // namespace

class ConversationTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void openFetchesFromTheSessionsOwnServer() {
    OpenRig rig;
    QCOMPARE(rig.model->selectedAccountKey(), anna.key());
    QCOMPARE(ids(rig.model->messages()), QList<int64_t>{1});
    // Bea is signed in too, so the 0 shows that the account key chose the server.
    QCOMPARE(rig.client(bea)->callCount("getSession"), 0);
    QCOMPARE(rig.model->messagesModel()->rowCount(), 1);
  }

  void openWithoutTheAccountsClientChangesNothing() {
    OpenRig rig;
    // Bea's client is gone while anna's stays, the case in which falling back to another server
    // would be possible.
    rig.d().clients.remove(bea.key());
    QSignalSpy selected(rig.model.get(), &SessionModel::selectedChanged);
    rig.model->open(bea.key(), session(104));
    rig.env.settle();
    QCOMPARE(selected.count(), 0);
    QCOMPARE(rig.model->selectedAccountKey(), anna.key());
    QCOMPARE(ids(rig.model->messages()), QList<int64_t>{1});
    // Not even the other server is asked for the id.
    QCOMPARE(rig.client(anna)->callCount("getSession"), 1);
  }

  void send_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asNote");
    QTest::addColumn<QString>("call");
    // Blanks and line breaks at both ends go, while the blank between the two words stays. In the
    // third column an empty call means that nothing may be sent.
    QTest::newRow("reply, trimmed") << " \n Guten Tag \t\n"
                                    << false << "sendAgentMessage(104, Guten Tag, text)";
    QTest::newRow("note") << "intern" << true << "sendAgentMessage(104, intern, note)";
    QTest::newRow("only blanks") << " \n\t " << false << "";
  }
  void send() {
    QFETCH(QString, text);
    QFETCH(bool, asNote);
    QFETCH(QString, call);
    OpenRig rig;
    rig.client(anna)->answer("sendAgentMessage", message(2, 104, "x"));
    rig.model->send(text, asNote);
    rig.env.settle();
    QCOMPARE(rig.client(anna)->calls().filter("sendAgentMessage"),
             call.isEmpty() ? QStringList() : QStringList{call});
    // The appended message is the one from the answer, with id 2, not one made from the typed
    // text; without a send the list stays at 1.
    QCOMPARE(ids(rig.model->messages()),
             (call.isEmpty() ? QList<int64_t>{1} : QList<int64_t>{1, 2}));
  }

  void aReplyForAnotherConversationIsNotAppended() {
    OpenRig rig;
    rig.client(anna)->answer("sendAgentMessage", message(2, 104, "x"));
    rig.client(anna)->hold("sendAgentMessage");
    rig.model->send("Hallo", false);
    QVERIFY(rig.client(anna)->waitForCall("sendAgentMessage"));
    // The same id on the other server is another conversation.
    rig.client(bea)->answer("getSession", FfiGetSession{session(104), {message(9, 104)}, false});
    rig.model->open(bea.key(), session(104));
    QVERIFY(rig.env.waitFor([&] { return ids(rig.model->messages()) == QList<int64_t>{9}; }));
    rig.client(anna)->release("sendAgentMessage");
    rig.env.settle();
    QCOMPARE(rig.model->selectedAccountKey(), bea.key());
    // A check by session id alone would give 9, 2 here, since both sessions are 104.
    QCOMPARE(ids(rig.model->messages()), QList<int64_t>{9});
  }

  void aMessageAlreadyHeldIsNotAppendedAgain() {
    OpenRig rig;
    // The server answers with id 1, which the opening already brought, so appending without a look
    // at the ids would show it twice.
    rig.client(anna)->answer("sendAgentMessage", message(1, 104, "Hallo"));
    rig.model->send("Hallo", false);
    rig.env.settle();
    QCOMPARE(ids(rig.model->messages()), QList<int64_t>{1});
  }

  void aFailedSendReportsTheText() {
    OpenRig rig;
    rig.client(anna)->fail("sendAgentMessage", conflict());
    QSignalSpy failed(rig.model.get(), &SessionModel::sendFailed);
    rig.model->send("  Entwurf  ", true);
    rig.env.settle();
    QCOMPARE(failed.count(), 1);
    // The text is reported trimmed, along with account, session and the note flag, which is what a
    // listener needs to find the right draft.
    QCOMPARE(failed.at(0),
             (QVariantList{anna.key(), qint64(104), QStringLiteral("Entwurf"), true}));
    QCOMPARE(rig.model->errorMessage(), std::optional<QString>("Sitzung ist bereits vergeben"));
  }

  // A reply, note or upload failing after its account was signed out (or signed out and in
  // anew) still reports its conversation, so the text goes back to its draft; the failure is
  // shown, and a refusal of the old token leaves a new sign-in alone.
  void aWriteFailingAfterASignOutStillReports_data() {
    QTest::addColumn<int>("write");
    QTest::addColumn<bool>("signedInAnew");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QVariantList>("reported");
    // Replies and notes report four values, the last one telling a note from a reply; an upload
    // reports three, with the file name in place of the text.
    const QVariantList reply{anna.key(), qint64(104), QStringLiteral("Antwort"), false};
    const QVariantList note{anna.key(), qint64(104), QStringLiteral("intern"), true};
    const QVariantList upload{anna.key(), qint64(104), QStringLiteral("bericht.txt")};
    QTest::newRow("reply, signed out") << 0 << false << "sendAgentMessage" << reply;
    QTest::newRow("reply, signed in anew") << 0 << true << "sendAgentMessage" << reply;
    QTest::newRow("note, signed out") << 1 << false << "sendAgentMessage" << note;
    QTest::newRow("upload, signed out") << 2 << false << "uploadAttachment" << upload;
    QTest::newRow("upload, signed in anew") << 2 << true << "uploadAttachment" << upload;
  }
  void aWriteFailingAfterASignOutStillReports() {
    QFETCH(int, write);
    QFETCH(bool, signedInAnew);
    QFETCH(QString, call);
    QFETCH(QVariantList, reported);
    OpenRig rig(true);
    const QString path = rig.reportFile();
    // The failure is prepared and then held, so that the refusal arrives only on release, after
    // the sign-out.
    rig.client(anna)->fail(
        call, FfiApiError(FfiApiError::Kind::Unauthorized, QStringLiteral("Nicht angemeldet")));
    rig.client(anna)->hold(call);
    QSignalSpy sendFailed(rig.model.get(), &SessionModel::sendFailed);
    QSignalSpy uploadFailed(rig.model.get(), &SessionModel::uploadFailed);
    if (write == 2) {
      rig.model->uploadAttachment(path, "bericht.txt");
    } else {
      rig.model->send(write == 0 ? "Antwort" : " intern ", write == 1);
    }
    // The sign-out must hit a write that is already at the client; clearing earlier could leave
    // the write without one.
    QVERIFY(rig.client(anna)->waitForCall(call));
    SessionModelProbe::clearLocal(*rig.model, anna.key());
    if (signedInAnew) rig.signIn(anna);
    // Released after the new sign-in, so an Unauthorized meant for the old token meets an account
    // that has a new one.
    rig.client(anna)->release(call);
    rig.env.settle();

    QSignalSpy& failed = write == 2 ? uploadFailed : sendFailed;
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0), reported);
    // The sum covers both signals, so a write that reported through the wrong one, or twice, is
    // caught.
    QCOMPARE(sendFailed.count() + uploadFailed.count(), 1);
    QCOMPARE(rig.model->errorMessage(), std::optional<QString>("Nicht angemeldet"));
    // Token and client have to exist exactly when there was a new sign-in: the late refusal may
    // neither delete the new token nor bring back the account that was signed out.
    QCOMPARE(rig.env.keychain.get(tokenItemName(anna.key())).has_value(), signedInAnew);
    QCOMPARE(bool(rig.d().clientOf(anna.key())), signedInAnew);
  }

  void uploads_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("small file") << "file"
                                << "";
    QTest::newRow("FIFO") << "fifo"
                          << "Keine normale Datei – nur Dateien lassen sich anhängen.";
    // The limit is 26 times 1024 times 1024, or 27262976 bytes; the file has one byte more, so the
    // row tests the first size that is refused.
    QTest::newRow("too large") << "large"
                               << "Datei zu groß (27262977 Bytes, max 27262976)";
  }
  void uploads() {
    QFETCH(QString, kind);
    QFETCH(QString, error);
    OpenRig rig;
    const QString path = rig.env.dir.filePath("upload");
    if (kind == "fifo") {
      // Opening a FIFO for reading normally blocks while nobody writes to it, as here, so the file
      // type has to be checked before such an open or the upload would hang.
      QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
      QFile out(path);
      QVERIFY(out.open(QIODevice::WriteOnly));
      if (kind == "large")
        QVERIFY(out.resize(27262977));
      else
        out.write("hallo");
    }
    rig.client(anna)->answer("uploadAttachment", message(3, 104));
    QSignalSpy failed(rig.model.get(), &SessionModel::uploadFailed);
    rig.model->uploadAttachment(path, "notiz.txt");
    rig.env.settle();
    if (error.isEmpty()) {
      // 5 is the byte count of "hallo", and the name is the one passed in, not the file's own name
      // "upload".
      QCOMPARE(rig.client(anna)->calls().filter("uploadAttachment"),
               QStringList{"uploadAttachment(104, 5, notiz.txt)"});
      QCOMPARE(ids(rig.model->messages()), (QList<int64_t>{1, 3}));
      QCOMPARE(failed.count(), 0);
    } else {
      QCOMPARE(rig.client(anna)->callCount("uploadAttachment"), 0);
      QCOMPARE(rig.model->errorMessage(), std::optional(error));
      QCOMPARE(failed.count(), 1);
      QCOMPARE(failed.at(0), (QVariantList{anna.key(), qint64(104), QStringLiteral("notiz.txt")}));
    }
  }

  // Every write the agent starts has a lane of its own: with every read thread taken by a list
  // call that does not answer, each write still reaches its server at once.
  void writesPassReadsInFlight_data() {
    // An index into the writes array in the test below, so the rows and the array have to keep the
    // same order.
    QTest::addColumn<int>("write");
    QTest::addColumn<QString>("call");
    QTest::newRow("reply") << 0 << "sendAgentMessage";
    QTest::newRow("note") << 1 << "sendAgentMessage";
    QTest::newRow("upload") << 2 << "uploadAttachment";
    QTest::newRow("assign") << 3 << "assignToMe";
    QTest::newRow("close") << 4 << "closeSession";
    QTest::newRow("transfer") << 5 << "transfer";
    QTest::newRow("presence") << 6 << "statusSet";
    QTest::newRow("canned-response save") << 7 << "saveCanned";
    QTest::newRow("canned-response delete") << 8 << "deleteCanned";
    QTest::newRow("department save") << 9 << "saveDepartment";
    QTest::newRow("department delete") << 10 << "deleteDepartment";
    QTest::newRow("members save") << 11 << "saveDepartmentMembers";
    QTest::newRow("article vote") << 12 << "kbVote";
    QTest::newRow("sign-out at the server") << 13 << "logout";
  }
  void writesPassReadsInFlight() {
    QFETCH(int, write);
    QFETCH(QString, call);
    OpenRig rig(true);
    const QString path = rig.reportFile();
    // One thread, held by the list call, is the whole read pool; a write queued there would wait
    // until the release and the check would time out.
    rig.env.pool->setMaxThreadCount(1);
    rig.client(anna)->hold("sessionList");
    rig.model->reloadSessions(false);
    // Makes sure the only read thread is taken before the write starts; otherwise the write might
    // slip through first.
    QVERIFY(rig.client(anna)->waitForCall("sessionList"));
    const std::function<void()> writes[] = {
        [&] { rig.model->send("Antwort", false); },
        [&] { rig.model->send("Notiz", true); },
        [&] { rig.model->uploadAttachment(path, "bericht.txt"); },
        [&] { rig.model->assign(104); },
        [&] { rig.model->close(104); },
        [&] { rig.model->transfer(104, 2); },
        [&] { rig.model->setStatus("away", anna.key()); },
        [&] { rig.model->saveCanned(0, "gruss", "Gruß", "Guten Tag", "", anna.key()); },
        [&] { rig.model->deleteCanned(21, anna.key()); },
        [&] { rig.model->saveDepartment(0, "Technik", "", true, 3, false, anna.key()); },
        [&] { rig.model->deleteDepartment(2, anna.key()); },
        [&] {
          rig.model->saveDeptMembers(1, {1, 2}, anna.key());
        },
        [&] {
          // voteKb is given no account and takes it from this field, so it has to be set before
          // the vote.
          rig.d().articleAccountKey = anna.key();
          rig.model->voteKb(11, true);
        },
        [&] { rig.model->logout(anna.key()); },
    };
    writes[write]();
    // The list call is still held here, so reaching a count of 1 proves that the write did not
    // need its thread.
    QVERIFY(rig.env.waitFor([&] { return rig.client(anna)->callCount(call) == 1; }));
    rig.client(anna)->release("sessionList");
    rig.env.settle();
  }

  void fetchAttachmentRunsOncePerMessage() {
    OpenRig rig;
    FfiMessage withFile = message(4, 104);
    withFile.attachmentUrl = QStringLiteral("/files/4/bild.png");
    withFile.attachmentName = QStringLiteral("bild.png");
    withFile.attachmentSize = 12;
    rig.client(anna)->answer("saveAttachment", rig.env.dir.filePath("Anhaenge/x/bild.png"));
    rig.client(anna)->hold("saveAttachment");

    QList<std::optional<QUrl>> results;
    QObject context;
    rig.model->fetchAttachment(withFile, &context,
                               [&](std::optional<QUrl> file) { results.append(file); });
    // The id is entered within the call itself, before any answer, which is what lets the second
    // request find it.
    QCOMPARE(rig.model->loadingAttachments(), QSet<int64_t>{4});
    rig.model->fetchAttachment(withFile, &context,
                               [&](std::optional<QUrl> file) { results.append(file); });
    // The second yields nothing at once.
    QCOMPARE(results, (QList<std::optional<QUrl>>{std::nullopt}));
    rig.client(anna)->release("saveAttachment");
    rig.env.settle();
    // The refusal came first and the file second, so results holds nothing at 0 and the URL at 1.
    QCOMPARE(results.size(), 2);
    QCOMPARE(results.at(1),
             std::optional(QUrl::fromLocalFile(rig.env.dir.filePath("Anhaenge/x/bild.png"))));
    QVERIFY(rig.model->loadingAttachments().isEmpty());
    QCOMPARE(rig.client(anna)->calls().filter("saveAttachment").size(), 1);
    QVERIFY(rig.client(anna)
                ->calls()
                .filter("saveAttachment")
                .at(0)
                .contains(rig.env.dir.filePath("Anhaenge")));

    // Without an attachment: nothing; a context gone before the answer: no callback.
    rig.model->fetchAttachment(message(5, 104), &context,
                               [&](std::optional<QUrl> file) { results.append(file); });
    QCOMPARE(results.size(), 3);
    QVERIFY(!results.at(2));
    {
      // The context dies at the end of the block, before the event loop has run, so the answer
      // finds no one to call.
      QObject gone;
      rig.model->fetchAttachment(withFile, &gone,
                                 [&](std::optional<QUrl> file) { results.append(file); });
    }
    rig.env.settle();
    QCOMPARE(results.size(), 3);
    // The mark for message 4 goes even when nobody is left to hear the answer; left behind, it
    // would turn away each later request for that message.
    QVERIFY(rig.model->loadingAttachments().isEmpty());
  }

  void aSessionActionRefreshesListAndRecord() {
    OpenRig rig;
    rig.client(anna)->answer("sessionList",
                             FfiSessionList{{session(104, "2024", {}, "active")}, 0});
    // Message 6 is not in the opened state, so the check for 1, 6 can only pass on a record
    // fetched after the action.
    rig.client(anna)->answer("getSession", FfiGetSession{session(104, "2024", {}, "active"),
                                                         {message(1, 104), message(6, 104)},
                                                         false});
    rig.model->assign(104);
    rig.env.settle();
    QCOMPARE(rig.client(anna)->calls().filter("assignToMe"), QStringList{"assignToMe(104)"});
    QCOMPARE(rig.model->selected()->status, "active");
    QCOMPARE(ids(rig.model->messages()), (QList<int64_t>{1, 6}));
    QCOMPARE(rig.model->sessions().size(), 1);

    rig.client(anna)->fail("closeSession", conflict());
    rig.model->close(104);
    rig.env.settle();
    QCOMPARE(rig.model->errorMessage(), std::optional<QString>("Sitzung ist bereits vergeben"));
    // Still the single fetch from assign: a failed close shows its error and refreshes nothing.
    // The 2 below is the rig's opening plus the refresh after assign.
    QCOMPARE(rig.client(anna)->callCount("sessionList"), 1);
    QCOMPARE(rig.client(anna)->callCount("getSession"), 2);

    rig.model->transfer(104, 3);
    rig.env.settle();
    QCOMPARE(rig.client(anna)->calls().filter("transfer"), QStringList{"transfer(104, 3)"});
  }

  void listAgents_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("count");
    QTest::newRow("answered") << true << false << 2;
    QTest::newRow("failing: empty, nothing shown") << true << true << 0;
    QTest::newRow("no client: empty") << false << false << 0;
  }
  void listAgents() {
    QFETCH(bool, signedIn);
    QFETCH(bool, fails);
    QFETCH(int, count);
    OpenRig rig;
    if (!signedIn) rig.d().clients.clear();
    if (fails) {
      rig.client(anna)->fail("listAgents", conflict());
    } else {
      rig.client(anna)->answer("listAgents",
                               QList<FfiAgentUser>{{1, "anna", {}, {}}, {2, "bernd", {}, {}}});
    }
    // Starts empty to tell a callback that never ran from one that got an empty list, which gives
    // 0.
    std::optional<int> got;
    rig.model->listAgents(rig.model.get(),
                          [&](QList<FfiAgentUser> agents) { got = int(agents.size()); });
    rig.env.settle();
    QCOMPARE(got, std::optional(count));
    // Holds for the failing row as well: the conflict reaches the caller only as an empty list.
    QVERIFY(!rig.model->errorMessage());
  }
};

QTEST_GUILESS_MAIN(ConversationTest)
#include "tst_conversation.moc"

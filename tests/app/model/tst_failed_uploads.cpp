// Files that did not reach their conversation: kept per conversation with why, also across a
// sign-out and a new sign-in of the account, then sent again (the file read anew) or discarded.
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "model/error_text.h"
#include "session_rig.h"

using namespace varnel::app::model;
using namespace varnel::testing;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiGetSession;
using varnel::app::bindings::FfiMessage;
using Failed = SessionModel::FailedUpload;

namespace {

const SessionRig::Account anna{QStringLiteral("https://a.example"), 1, "Alpha"};
const SessionRig::Account bea{QStringLiteral("https://b.example"), 1, "Beta"};

// Both accounts signed in (writes on their own lane, as in the program); anna's 104 open.
struct UploadRig : SessionRig {
  UploadRig() : SessionRig({anna, bea}, true) {
    signInAll();
    open(anna, {message(1, 104, "Hallo")});
  }
  void open(const Account& account, QList<FfiMessage> messages) {
    client(account)->answer("getSession", FfiGetSession{session(104), messages, false});
    model->open(account.key(), session(104));
    env.settle();
  }
  // `name` in the test's folder holding `size` bytes.
  QString file(const QString& name, qint64 size = 7) {
    const QString path = env.dir.filePath(name);
    QFile out(path);
    if (out.open(QIODevice::WriteOnly)) out.resize(size);
    return path;
  }
  QList<int64_t> messageIds() const {
    QList<int64_t> ids;
    for (const auto& m : model->messages()) ids.append(m.id);
    return ids;
  }
};

FfiApiError apiError(FfiApiError::Kind kind, const char* detail) {
  return FfiApiError(kind, QString::fromUtf8(detail));
}

}  // namespace

class FailedUploadsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // However the upload failed, the file is kept for its conversation with the failure's text; a
  // refused token signs the account out, and the file waits for its next sign-in. Sending it
  // again reads the file anew and appends the server's message.
  void aFailedUploadIsKeptAndSentAgain_data() {
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("signsOut");
    QTest::newRow("server error") << 0 << "Speicher voll" << false;
    QTest::newRow("token refused") << 1 << "Nicht angemeldet" << true;
    QTest::newRow("type refused") << 2 << "Dateityp nicht erlaubt: .sh" << false;
    QTest::newRow("too large, before sending")
        << 3 << "Datei zu groß (27262977 Bytes, max 27262976)" << false;
    QTest::newRow("gone, before sending") << 4 << "Datei nicht lesbar: " << false;
  }
  void aFailedUploadIsKeptAndSentAgain() {
    QFETCH(int, failure);
    QFETCH(QString, reason);
    QFETCH(bool, signsOut);
    UploadRig rig;
    const QString path = rig.file(QStringLiteral("bericht.txt"), failure == 3 ? 27262977 : 7);
    if (failure == 4) QVERIFY(QFile::remove(path));
    const FfiApiError refusals[] = {
        apiError(FfiApiError::Kind::Server, "Speicher voll"),
        apiError(FfiApiError::Kind::Unauthorized, "Nicht angemeldet"),
        apiError(FfiApiError::Kind::Server, "Dateityp nicht erlaubt: .sh"),
    };
    if (failure < 3) rig.client(anna)->fail("uploadAttachment", refusals[failure]);
    QSignalSpy changed(rig.model.get(), &SessionModel::failedUploadsChanged);

    rig.model->uploadAttachment(path, "bericht.txt");
    rig.env.settle();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(rig.model->failedUploads().size(), 1);
    const Failed kept = rig.model->failedUploads().at(0);
    QCOMPARE(kept.accountKey, anna.key());
    QCOMPARE(kept.sessionId, int64_t(104));
    QCOMPARE(kept.path, path);
    QCOMPARE(kept.fileName, QStringLiteral("bericht.txt"));
    QVERIFY2(kept.reason.startsWith(reason), qPrintable(kept.reason));
    QCOMPARE(rig.model->errorMessage(), std::optional(kept.reason));
    QCOMPARE(rig.model->failedUploads(anna.key(), 104), QList<Failed>{kept});
    QVERIFY(rig.model->failedUploads(bea.key(), 104).isEmpty());
    QCOMPARE(bool(rig.d().clientOf(anna.key())), !signsOut);

    if (signsOut) {
      // Nothing to send it with: said so, and the file stays.
      rig.model->clearError();
      rig.model->retryUpload(anna.key(), 104, path);
      QCOMPARE(rig.model->errorMessage(), std::optional(notSignedInText()));
      QCOMPARE(rig.model->failedUploads(), QList<Failed>{kept});
      QCOMPARE(changed.count(), 1);
      rig.signIn(anna);
      rig.open(anna, {message(1, 104, "Hallo")});
    }
    QCOMPARE(rig.model->failedUploads(anna.key(), 104), QList<Failed>{kept});

    // Mended meanwhile: the file is read again.
    rig.file(QStringLiteral("bericht.txt"), 5);
    rig.client(anna)->answer("uploadAttachment", message(3, 104));
    rig.model->retryUpload(anna.key(), 104, path);
    QVERIFY(rig.model->failedUploads().isEmpty());  // on its way
    rig.env.settle();
    QVERIFY(rig.model->failedUploads().isEmpty());
    QCOMPARE(rig.client(anna)->calls().filter("uploadAttachment").constLast(),
             QStringLiteral("uploadAttachment(104, 5, bericht.txt)"));
    QCOMPARE(rig.messageIds(), (QList<int64_t>{1, 3}));
  }

  // The failure arrives while the same session id of another server is open: it is kept for its
  // own conversation, and sending it again from there goes to its own server and session without
  // touching the open one.
  void aFailureArrivingWhileAnotherConversationIsOpenStaysWithItsOwn() {
    UploadRig rig;
    const QString path = rig.file(QStringLiteral("bild.png"));
    rig.client(anna)->fail("uploadAttachment", apiError(FfiApiError::Kind::Server, "Fehler 500"));
    rig.client(anna)->hold("uploadAttachment");
    rig.model->uploadAttachment(path, "bild.png");
    QVERIFY(rig.client(anna)->waitForCall("uploadAttachment"));
    rig.client(bea)->answer("getSession", FfiGetSession{session(104), {message(9, 104)}, false});
    rig.model->open(bea.key(), session(104));
    QVERIFY(rig.env.waitFor([&] { return rig.messageIds() == QList<int64_t>{9}; }));
    rig.client(anna)->release("uploadAttachment");
    rig.env.settle();
    QCOMPARE(rig.model->failedUploads(anna.key(), 104).size(), 1);
    QVERIFY(rig.model->failedUploads(bea.key(), 104).isEmpty());

    rig.client(anna)->answer("uploadAttachment", message(3, 104));
    rig.model->retryUpload(anna.key(), 104, path);
    rig.env.settle();
    QVERIFY(rig.model->failedUploads().isEmpty());
    QCOMPARE(rig.client(anna)->callCount("uploadAttachment"), 2);
    QCOMPARE(rig.client(bea)->callCount("uploadAttachment"), 0);
    QCOMPARE(rig.model->selectedAccountKey(), bea.key());
    QCOMPARE(rig.messageIds(), QList<int64_t>{9});
  }

  // One entry per file and conversation: failing again replaces its reason; discarding forgets
  // exactly that file; unknown files change nothing.
  void eachFileIsKeptOnceUntilDiscarded() {
    UploadRig rig;
    const QString first = rig.file(QStringLiteral("a.pdf"));
    const QString second = rig.file(QStringLiteral("b.pdf"));
    rig.client(anna)->fail("uploadAttachment", apiError(FfiApiError::Kind::Server, "Fehler 500"));
    rig.model->uploadAttachment(first, "a.pdf");
    rig.model->uploadAttachment(second, "b.pdf");
    rig.env.settle();
    QCOMPARE(rig.model->failedUploads().size(), 2);

    rig.client(anna)->fail("uploadAttachment",
                           apiError(FfiApiError::Kind::Conflict, "Sitzung ist geschlossen"));
    rig.model->uploadAttachment(second, "b.pdf");
    rig.model->retryUpload(anna.key(), 104, first);
    rig.env.settle();
    QStringList kept;
    for (const Failed& f : rig.model->failedUploads()) kept.append(f.fileName + ": " + f.reason);
    QCOMPARE(kept,
             (QStringList{"b.pdf: Sitzung ist geschlossen", "a.pdf: Sitzung ist geschlossen"}));

    QSignalSpy changed(rig.model.get(), &SessionModel::failedUploadsChanged);
    rig.model->discardFailedUpload(bea.key(), 104, first);
    rig.model->discardFailedUpload(anna.key(), 105, first);
    rig.model->retryUpload(anna.key(), 104, rig.env.dir.filePath("c.pdf"));
    QCOMPARE(changed.count(), 0);
    rig.model->discardFailedUpload(anna.key(), 104, second);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(rig.model->failedUploads().size(), 1);
    QCOMPARE(rig.model->failedUploads().at(0).fileName, QStringLiteral("a.pdf"));
    rig.env.settle();
    QCOMPARE(rig.client(anna)->callCount("uploadAttachment"), 4);
  }
};

QTEST_MAIN(FailedUploadsTest)
#include "tst_failed_uploads.moc"

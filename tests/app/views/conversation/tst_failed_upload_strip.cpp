// The strip of files the open conversation did not receive: shown in its own conversation only
// (also in a view made anew), naming the file and why, operated from the keyboard in its place
// of the Tab order, and read by a screen reader with the reason.
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "conversation_fixture.h"
#include "views/conversation/failed_upload_strip.h"

using namespace varnel::testing;
using varnel::app::bindings::FfiApiError;
using varnel::app::views::FailedUploadStrip;

namespace {

// `name` in the rig's folder, a few bytes.
QString fileIn(ConversationRig& rig, const QString& name) {
  const QString path = rig.env.dir.filePath(name);
  QFile out(path);
  if (out.open(QIODevice::WriteOnly)) out.write("Bericht");
  return path;
}

// Chooses `path` in the composer's file dialog, as the agent does.
void choose(ConversationRig& rig, const QString& path) {
  rig.composer()->openFileDialog();
  Q_EMIT rig.composer()->fileDialog()->fileSelected(path);
  rig.composer()->fileDialog()->reject();
  rig.env.settle();
}

QString description(QWidget* widget) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  return iface ? iface->text(QAccessible::Description) : QString();
}

}  // namespace

class FailedUploadStripTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void showsInItsOwnConversationOnly() {
    ConversationRig rig;
    FailedUploadStrip* strip = rig.view->failedUploads();
    QVERIFY(!strip->isVisible());
    rig.client(kAnna)->fail("uploadAttachment", FfiApiError(FfiApiError::Kind::Server,
                                                            QStringLiteral("Speicher voll")));
    choose(rig, fileIn(rig, QStringLiteral("<b>bericht.pdf")));
    QVERIFY(strip->isVisible());
    const QString said = QStringLiteral("„<b>bericht.pdf“ wurde nicht gesendet: Speicher voll");
    QCOMPARE(strip->label()->text(), said);
    QCOMPARE(strip->label()->textFormat(), Qt::PlainText);
    QVERIFY(!strip->moreLabel()->isVisible());
    // Between the message list and the composer.
    QVERIFY(strip->geometry().top() >= rig.list()->geometry().bottom());
    QVERIFY(strip->geometry().bottom() <= rig.composer()->geometry().top());

    // The same id on the other server is another conversation.
    rig.openSession(kBea, 104, {});
    QVERIFY(!strip->isVisible());
    rig.openSession(kAnna, 104, {});
    QVERIFY(strip->isVisible());

    // A view made anew (a sign-in screen in between) finds it again.
    rig.view = std::make_unique<varnel::app::views::ConversationView>(*rig.model, *rig.drafts);
    rig.view->resize(900, 600);
    rig.view->show();
    QVERIFY(rig.view->failedUploads()->isVisible());
    QCOMPARE(rig.view->failedUploads()->label()->text(), said);
  }

  // Tab reaches "Erneut senden" and "Verwerfen" after the message list and before the
  // composer; Space and Return press them; the focus stays in the strip while a next file takes
  // the place of the one handled, and moves on into the composer when the strip goes.
  void keyboardAndScreenReader() {
    ConversationRig rig;
    rig.client(kAnna)->fail("uploadAttachment",
                            FfiApiError(FfiApiError::Kind::Server, QStringLiteral("Fehler 500")));
    choose(rig, fileIn(rig, QStringLiteral("a.pdf")));
    choose(rig, fileIn(rig, QStringLiteral("b.pdf")));
    FailedUploadStrip* strip = rig.view->failedUploads();
    QPushButton* retry = strip->retryButton();
    QPushButton* discard = strip->discardButton();
    const QString first = QStringLiteral("„a.pdf“ wurde nicht gesendet: Fehler 500");
    QCOMPARE(strip->label()->text(), first);
    QVERIFY(strip->moreLabel()->isVisible());
    QCOMPARE(strip->moreLabel()->text(),
             QStringLiteral("Eine weitere Datei wurde nicht gesendet."));
    QCOMPARE(retry->accessibleName(), QStringLiteral("Erneut senden"));
    QCOMPARE(discard->accessibleName(), QStringLiteral("Verwerfen"));
    QCOMPARE(description(retry), first);
    QCOMPARE(description(discard), first);
    QCOMPARE(description(strip), first);

    rig.view->activateWindow();
    rig.list()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), retry);
    QTest::keyClick(retry, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), discard);
    QTest::keyClick(discard, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), rig.composer()->noteButton());
    QTest::keyClick(rig.composer()->noteButton(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), discard);

    QTest::keyClick(discard, Qt::Key_Space);
    QCOMPARE(strip->label()->text(), QStringLiteral("„b.pdf“ wurde nicht gesendet: Fehler 500"));
    QVERIFY(!strip->moreLabel()->isVisible());
    QCOMPARE(QApplication::focusWidget(), discard);
    QCOMPARE(description(retry), strip->label()->text());

    rig.client(kAnna)->answer("uploadAttachment", message(7, 104));
    QTest::keyClick(discard, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), retry);
    QTest::keyClick(retry, Qt::Key_Return);
    QVERIFY(!strip->isVisible());
    QVERIFY(rig.composer()->isAncestorOf(QApplication::focusWidget()));
    rig.env.settle();
    QCOMPARE(rig.model->messages().constLast().id, int64_t(7));
    QVERIFY(rig.model->failedUploads().isEmpty());
    QCOMPARE(rig.client(kAnna)->calls().filter("uploadAttachment").constLast(),
             QStringLiteral("uploadAttachment(104, 7, b.pdf)"));
  }

  void screenshots_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void screenshots() {
    QFETCH(bool, dark);
    const QPalette before = QApplication::palette();
    if (dark) QApplication::setPalette(darkPalette());
    {
      ConversationRig rig(chat(4));
      rig.client(kAnna)->fail("uploadAttachment",
                              FfiApiError(FfiApiError::Kind::Network,
                                          QStringLiteral("Netzwerkfehler: Verbindung abgelehnt")));
      choose(rig, fileIn(rig, QStringLiteral("Angebot März 2026.pdf")));
      rig.client(kAnna)->fail(
          "uploadAttachment",
          FfiApiError(FfiApiError::Kind::Server, QStringLiteral("Dateityp nicht erlaubt: .sh")));
      choose(rig, fileIn(rig, QStringLiteral("skript.sh")));
      QVERIFY(rig.view->failedUploads()->isVisible());
      rig.view->failedUploads()->retryButton()->setFocus();
      const QString look = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
      QVERIFY(!saveScreenshot(rig.view->failedUploads(), "failed-upload-strip" + look).isEmpty());
      QVERIFY(!saveScreenshot(rig.view.get(), "failed-upload-conversation" + look).isEmpty());
    }
    QApplication::setPalette(before);
  }
};

QTEST_MAIN(FailedUploadStripTest)
#include "tst_failed_upload_strip.moc"

// Attachment entries: spinner and inert entry while loading, open or reveal by file kind, a
// failed opener shown with the offer to reveal, the row's accessible label, and ShowItems
// reaching a file manager on the private session bus.
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>

#include "conversation_fixture.h"
#include "views/conversation/message_bubble_delegate.h"

using namespace varnel::testing;
using varnel::app::bindings::FfiMessage;

namespace {

// The centre of the row's attachment entry, in viewport coordinates.
QPoint entryCentre(varnel::app::views::MessageListView* list, int row) {
  // The delegate works from a style option, so one is filled by hand with the row's rectangle.
  // visualRect() answers in viewport coordinates, so the centre can go straight into a mouse event
  // for the viewport.
  const QModelIndex index = list->model()->index(row, 0);
  QStyleOptionViewItem option;
  option.widget = list;
  option.rect = list->visualRect(index);
  return list->bubbleDelegate()->attachmentRect(option, index).center();
}

// Writes `content` to `name` in the rig's folder; returns its path.
QString writeFile(ConversationRig& rig, const QString& name, const QByteArray& content) {
  // The QFile closes when the function returns, so the bytes are on disk before a caller passes
  // the path on.
  const QString path = rig.env.dir.filePath(name);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(content);
  return path;
}

// A file that cannot be opened reads as empty text, so a wait loop may poll a log that the opener
// has not created yet.
QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A stand-in for the desktop's opener in `dir`: appends its argument to `log`, then runs `then`.
QString standInOpener(const QString& dir, const QString& log, const QString& then) {
  // The script's name is fixed, so a second call for the same `dir` replaces the first script
  // under the same path.
  const QString path = dir + QStringLiteral("/opener");
  QFile script(path);
  if (script.open(QIODevice::WriteOnly)) {
    // The argument is logged before `then` runs, so even a script that kills itself leaves its
    // line behind. The newline is written last and marks the line as complete. arg() fills in %1
    // and %2 and leaves %s to printf. The log path stands in single quotes and must not contain
    // one itself.
    script.write(
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n%2\n").arg(log, then).toUtf8());
    // Closing flushes the script and gives up the write handle; Linux refuses to execute a file
    // that is still open for writing.
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
  }
  return path;
}

}  // namespace

// A stand-in file manager exporting org.freedesktop.FileManager1 on the session bus.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  // Grows with each ShowItems call and holds the URIs as they came over the bus.
  QStringList shown;

 public Q_SLOTS:
  // The unused second parameter has to stay: Qt matches a D-Bus call to a slot by its argument
  // types, and callers send a string list and a string.
  void ShowItems(const QStringList& uris, const QString& startupId) {
    Q_UNUSED(startupId);
    shown += uris;
  }
};

// Most cases build their own rig with one message in session 104, let the fake client answer
// "saveAttachment" with a file written beforehand, and then look at what reached the desktop or
// the model's error. Where a FakeDesktop is used it is declared before the rig, so it is destroyed
// after the view that calls it.
class ConversationAttachmentsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void openOrReveal_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("reveal");
    // 7 + 9 + 4 + 64 = 84 bytes. The lengths are given explicitly because a plain C string would
    // end at its first zero byte. The first literal is split after \x7f because the E that follows
    // is a hex digit and would be read as part of the escape.
    const QByteArray elf = QByteArray(
                               "\x7f"
                               "ELF\x02\x01\x01",
                               7) +
                           QByteArray(9, '\0') + QByteArray("\x02\x00\x3e\x00", 4) +
                           QByteArray(64, '\0');
    QTest::newRow("pdf opened") << "rechnung.pdf" << QByteArray("%PDF-1.4\n") << false;
    QTest::newRow(".desktop revealed")
        << "start.desktop" << QByteArray("[Desktop Entry]\nExec=sh\n") << true;
    QTest::newRow(".sh revealed") << "install.sh" << QByteArray("echo hallo\n") << true;
    QTest::newRow(".jar revealed") << "tool.jar" << QByteArray("PK\x03\x04", 4) << true;
    // The name alone would pass for a picture, so this row holds only if the content is looked at
    // as well.
    QTest::newRow("ELF named .png revealed") << "bild.png" << elf << true;
  }
  void openOrReveal() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, reveal);
    FakeDesktop desktop;
    ConversationRig rig({attachmentMessage(1, name)});
    const QString path = writeFile(rig, name, content);
    const QFile::Permissions before = QFile::permissions(path);
    rig.client(kAnna)->answer("saveAttachment", path);
    // Held before the click, so the answer cannot arrive until release() and the loading state
    // lasts long enough to be tested.
    rig.client(kAnna)->hold("saveAttachment");

    auto* list = rig.list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entryCentre(list, 0));
    QVERIFY(rig.client(kAnna)->waitForCall("saveAttachment"));
    // Loading: the entry is inert (a second click starts nothing).
    QVERIFY(rig.model->loadingAttachments().contains(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entryCentre(list, 0));
    // Space takes the keyboard's way to the same entry, which needs the focus and a current row.
    // If the second click and this key both got through, the call count below would be 3 instead
    // of 1.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Space);
    saveScreenshot(rig.view.get(), QStringLiteral("conversation-attachment-loading"));
    rig.client(kAnna)->release("saveAttachment");
    // Waiting for either list lets a hand-over to the wrong one fail at the comparison below
    // instead of running into the timeout. The settle that follows gives a stray second save or
    // hand-over time to show up.
    QVERIFY(rig.env.waitFor([&] { return !desktop.opened.isEmpty() || !desktop.shown.isEmpty(); }));
    rig.env.settle();
    QCOMPARE(rig.client(kAnna)->callCount("saveAttachment"), 1);
    const QList<QUrl> expected{QUrl::fromLocalFile(path)};
    // Both lists are compared, so a file that is revealed and also opened fails too: for
    // install.sh `shown` holds the one URL and `opened` stays empty.
    QCOMPARE(desktop.shown, reveal ? expected : QList<QUrl>{});
    QCOMPARE(desktop.opened, reveal ? QList<QUrl>{} : expected);
    QCOMPARE(QFile::permissions(path), before);  // no execute bit added
  }

  void keyboardOpens() {
    FakeDesktop desktop;
    ConversationRig rig({attachmentMessage(1, QStringLiteral("notiz.txt"))});
    const QString path = writeFile(rig, QStringLiteral("notiz.txt"), "Hallo\n");
    rig.client(kAnna)->answer("saveAttachment", path);
    auto* list = rig.list();
    // A key press acts on the current row of the focused list, so both are set before Return is
    // sent.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(rig.env.waitFor([&] { return !desktop.opened.isEmpty(); }));
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    QCOMPARE(desktop.shown, QList<QUrl>{});
  }

  // A failed hand-over reaches the user like a failed action's; when no application opened the
  // file, the error offers to show it in the file manager, and only then is it shown.
  void failedHandOverIsShown_data() {
    // `opens` and `shows` decide whether the fake desktop reports a failure, and `revealOnly` goes
    // to openAttachment() unchanged.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("shows");
    QTest::addColumn<bool>("revealOnly");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("afterOffer");  // the error once the offer ran; none: no offer
    const QString noApplication = QStringLiteral("Keine Anwendung kann „notiz.txt“ öffnen.");
    const QString notShown = QStringLiteral(
        "„notiz.txt“ konnte nicht im Dateimanager gezeigt werden: kein Dateimanager verfügbar.");
    QTest::newRow("opened") << "notiz.txt" << true << true << false << QString() << QString();
    // "(none)" stands for no error after the offer ran. It differs from an empty `afterOffer`,
    // which means that no offer is expected at all.
    QTest::newRow("no application, shown on request")
        << "notiz.txt" << false << true << false << noApplication << QString("(none)");
    // Both ways fail here: the first error carries the offer, and running the offer puts the
    // second error in its place, this time without an offer.
    QTest::newRow("no application, no file manager")
        << "notiz.txt" << false << false << false << noApplication << notShown;
    QTest::newRow("reveal without file manager")
        << "notiz.txt" << true << false << true << notShown << QString();
    // A runnable file goes to the file manager even though `revealOnly` is false, so `opens` has
    // no effect in this row and the failure comes from showing.
    QTest::newRow("runnable without file manager")
        << "install.sh" << true << false << false
        << QStringLiteral(
               "„install.sh“ konnte nicht im Dateimanager gezeigt werden: "
               "kein Dateimanager verfügbar.")
        << QString();
  }
  void failedHandOverIsShown() {
    QFETCH(QString, name);
    QFETCH(bool, opens);
    QFETCH(bool, shows);
    QFETCH(bool, revealOnly);
    QFETCH(QString, error);
    QFETCH(QString, afterOffer);
    FakeDesktop desktop;
    desktop.opens = opens;
    desktop.shows = shows;
    ConversationRig rig({attachmentMessage(1, name)});
    const QString path = writeFile(rig, name, "echo hallo\n");
    rig.client(kAnna)->answer("saveAttachment", path);
    rig.list()->openAttachment(rig.list()->model()->index(0, 0), revealOnly);
    QVERIFY(rig.env.waitFor([&] { return !desktop.opened.isEmpty() || !desktop.shown.isEmpty(); }));
    rig.env.settle();
    // No error and an empty `error` column compare equal, which covers the row where opening
    // succeeds.
    QCOMPARE(rig.model->errorMessage().value_or(QString()), error);
    const auto* offer = rig.model->errorOffer();
    QCOMPARE(offer != nullptr, !afterOffer.isEmpty());
    if (!offer) return;
    QCOMPARE(offer->label, QStringLiteral("Im Dateimanager zeigen"));
    QCOMPARE(desktop.shown, QList<QUrl>{});  // not before the agent asks
    // The callable is copied first because `offer` points to something the model holds, and
    // clearing the error may end it.
    const auto run = offer->run;
    rig.model->clearError();
    run();
    rig.env.settle();
    QCOMPARE(desktop.shown, QList<QUrl>{QUrl::fromLocalFile(path)});
    // The old error was cleared before the run, so the text found here can only come from the
    // offer itself.
    QCOMPARE(rig.model->errorMessage().value_or(QStringLiteral("(none)")), afterOffer);
    QVERIFY(rig.model->errorOffer() == nullptr);
  }

  // The desktop's own opener, faked: its failure is what the agent sees; one that ends well, or
  // fails only after the application it started ended, shows nothing.
  void systemOpenerOutcome_data() {
    QTest::addColumn<QString>("opener");  // the stand-in opener's shell script; empty: missing
    QTest::addColumn<int>("windowMs");
    QTest::addColumn<bool>("fails");
    QTest::newRow("no application for the type") << "exit 3" << 10000 << true;
    QTest::newRow("opened") << "exit 0" << 10000 << false;
    // The shell kills itself, so the opener ends by a signal and not with an exit code of its own;
    // that has to count as a failure too.
    QTest::newRow("killed") << "kill -9 $$" << 10000 << true;
    QTest::newRow("no opener installed") << QString() << 10000 << true;
    // The script fails after about 400 ms, but the window is only 100 ms, so its exit code is no
    // longer taken as the opener's answer.
    QTest::newRow("application ended with a failure") << "sleep 0.4; exit 4" << 100 << false;
  }
  void systemOpenerOutcome() {
    QFETCH(QString, opener);
    QFETCH(int, windowMs);
    QFETCH(bool, fails);
    ConversationRig rig({attachmentMessage(1, QStringLiteral("notiz.txt"))});
    const QString path = writeFile(rig, QStringLiteral("notiz.txt"), "Hallo\n");
    const QString log = rig.env.dir.filePath(QStringLiteral("opened.log"));
    // An empty `opener` becomes a path where no file exists, so the process cannot even start. It
    // leaves no log either, which is why the log check below is skipped for that row.
    const QString program = opener.isEmpty() ? rig.env.dir.filePath(QStringLiteral("kein-oeffner"))
                                             : standInOpener(rig.env.dir.path(), log, opener);
    varnel::app::views::SystemDesktop system(program, std::chrono::milliseconds(windowMs));
    varnel::app::views::setDesktop(&system);
    rig.client(kAnna)->answer("saveAttachment", path);
    rig.list()->openAttachment(rig.list()->model()->index(0, 0), false);
    if (!opener.isEmpty()) {
      // Waiting for the newline avoids comparing a half-written line. The comparison then shows
      // that the opener ran once and was given a plain path, not a file URL.
      QVERIFY(rig.env.waitFor([&] { return readText(log).endsWith(u'\n'); }));
      QCOMPARE(readText(log), path + u'\n');
    }
    const QString expected = QStringLiteral("Keine Anwendung kann „notiz.txt“ öffnen.");
    if (fails) {
      QVERIFY(rig.env.waitFor([&] { return rig.model->errorMessage().has_value(); }));
      QCOMPARE(*rig.model->errorMessage(), expected);
      QVERIFY(rig.model->errorOffer() != nullptr);
    } else {
      // The absence of an error can only be checked by waiting past the point where one could
      // come. In the late-failure row that is 100 + 500 = 600 ms, longer than the script's 400 ms.
      QTest::qWait(windowMs + 500);
      QVERIFY(!rig.model->errorMessage());
    }
    varnel::app::views::setDesktop(nullptr);
  }

  // An attachment's menu has its two entries; a text message's offers copying.
  void contextMenus_data() {
    QTest::addColumn<bool>("attachment");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("attachment") << true << QStringList{"Öffnen", "Im Dateimanager zeigen"};
    QTest::newRow("text") << false << QStringList{"Kopieren"};
  }
  void contextMenus() {
    QFETCH(bool, attachment);
    QFETCH(QStringList, entries);
    ConversationRig rig({attachment ? attachmentMessage(1, QStringLiteral("a.pdf"))
                                    : message(1, 104, QStringLiteral("Hallo"))});
    auto* list = rig.list();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    // The event is built by hand and sent to the viewport as the keyboard's menu key would cause
    // it. The lines after it rely on the menu opening without blocking: with a modal exec()
    // sendEvent() would not return until the menu closed.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(10, 10),
                            list->viewport()->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(list->viewport(), &event);
    auto* menu = list->findChild<QMenu*>();
    QVERIFY(menu != nullptr);
    QStringList texts;
    for (QAction* action : menu->actions()) texts.append(action->text());
    QCOMPARE(texts, entries);
    menu->close();
  }

  void openOutlivesTheView() {
    FakeDesktop desktop;
    ConversationRig rig({attachmentMessage(1, QStringLiteral("a.pdf"))});
    const QString path = writeFile(rig, QStringLiteral("a.pdf"), "%PDF-1.4\n");
    rig.client(kAnna)->answer("saveAttachment", path);
    rig.client(kAnna)->hold("saveAttachment");
    rig.list()->openAttachment(rig.list()->model()->index(0, 0), false);
    QVERIFY(rig.client(kAnna)->waitForCall("saveAttachment"));
    // The view goes while the answer is still held, so the reply finds no list and no delegate.
    // The hand-over has to get by with what is left, the model and the desktop.
    rig.view.reset();
    rig.client(kAnna)->release("saveAttachment");
    QVERIFY(rig.env.waitFor([&] { return !desktop.opened.isEmpty(); }));
  }

  void rowLabels() {
    auto none = attachmentMessage(2, QString());
    // The second row has neither a name nor a usable size, so its label ends in "Anhang" and
    // leaves the size out.
    none.attachmentName.reset();
    none.attachmentSize = -1;
    ConversationRig rig({attachmentMessage(1, QStringLiteral("a.txt")), none});
    auto* rows = rig.list()->model();
    // 1500 bytes read as 1,5 kB, so a kilobyte counts 1000 bytes here and the decimal sign is a
    // comma.
    QCOMPARE(rows->index(0, 0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("Datei öffnen: a.txt, 1,5 kB"));
    QCOMPARE(rows->index(1, 0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("Datei öffnen: Anhang"));
  }

  void showItemsReachesTheFileManager() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.isConnected());
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("opened.log"));
    // The test never creates this file; the path serves only to build the folder and the URI that
    // are compared below.
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/anhaenge/abc/rechnung.pdf"));
    varnel::app::views::SystemDesktop desktop(standInOpener(dir.path(), log, "exit 0"));
    const auto opened = [&log] { return readText(log); };
    // No file manager on the bus: the folder is opened instead.
    int failures = 0;
    // This part needs a session bus on which nobody owns the file manager's name, or the opener
    // would not be asked.
    desktop.showInFolder(file, [&failures] { ++failures; });
    QVERIFY(QTest::qWaitFor([&] { return opened().endsWith(u'\n'); }));
    QCOMPARE(opened(), QStringLiteral("/tmp/anhaenge/abc\n"));
    QCOMPARE(failures, 0);
    // Nor can the folder be opened: the caller learns it failed.
    varnel::app::views::SystemDesktop nothing(
        standInOpener(dir.path(), dir.filePath(QStringLiteral("other.log")), "exit 4"));
    nothing.showInFolder(file, [&failures] { ++failures; });
    QVERIFY(QTest::qWaitFor([&] { return failures == 1; }));

    FakeFileManager manager;
    // The object is registered before the name, so whoever sees the name on the bus also finds the
    // object behind it.
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    desktop.showInFolder(file, [&failures] { ++failures; });
    QVERIFY(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }));
    // The file manager receives the URI of the file itself, while the opener above was given only
    // its folder.
    QCOMPARE(manager.shown, QStringList{file.toString()});
    QCOMPARE(opened(), QStringLiteral("/tmp/anhaenge/abc\n"));  // not opened again
    // The 1 is left from the opener that exited with 4; a 2 would mean that this call had reported
    // a failure as well.
    QCOMPARE(failures, 1);
    // Undone in reverse order, so the name does not outlast its object. The bus connection is
    // shared by the whole process, while `manager` ends with this function.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
  }
};

// The classes with Q_OBJECT are defined in this .cpp, so their moc output has to be included after
// them.
QTEST_MAIN(ConversationAttachmentsTest)
#include "tst_conversation_attachments.moc"

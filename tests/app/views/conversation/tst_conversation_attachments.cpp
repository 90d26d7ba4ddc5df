// Attachment entries: spinner and inert entry while loading, open or reveal by file kind, the
// row's accessible label, and ShowItems reaching a file manager on the private session bus.
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "conversation_fixture.h"
#include "views/conversation/message_bubble_delegate.h"

using namespace varnel::testing;
using varnel::app::bindings::FfiMessage;

namespace {

// The centre of the row's attachment entry, in viewport coordinates.
QPoint entryCentre(varnel::app::views::MessageListView* list, int row) {
  const QModelIndex index = list->model()->index(row, 0);
  QStyleOptionViewItem option;
  option.widget = list;
  option.rect = list->visualRect(index);
  return list->bubbleDelegate()->attachmentRect(option, index).center();
}

}  // namespace

// A stand-in file manager exporting org.freedesktop.FileManager1 on the session bus.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  QStringList shown;

 public Q_SLOTS:
  void ShowItems(const QStringList& uris, const QString& startupId) {
    Q_UNUSED(startupId);
    shown += uris;
  }
};

class ConversationAttachmentsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void openOrReveal_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("reveal");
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
    QTest::newRow("ELF named .png revealed") << "bild.png" << elf << true;
  }
  void openOrReveal() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, reveal);
    FakeDesktop desktop;
    ConversationRig rig({attachmentMessage(1, name)});
    const QString path = rig.env.dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const QFile::Permissions before = QFile::permissions(path);
    rig.client(kAnna)->answer("saveAttachment", path);
    rig.client(kAnna)->hold("saveAttachment");

    auto* list = rig.list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entryCentre(list, 0));
    QVERIFY(rig.client(kAnna)->waitForCall("saveAttachment"));
    // Loading: the entry is inert (a second click starts nothing).
    QVERIFY(rig.model->loadingAttachments().contains(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entryCentre(list, 0));
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Space);
    saveScreenshot(rig.view.get(), QStringLiteral("conversation-attachment-loading"));
    rig.client(kAnna)->release("saveAttachment");
    QVERIFY(rig.env.waitFor([&] { return !desktop.opened.isEmpty() || !desktop.shown.isEmpty(); }));
    rig.env.settle();
    QCOMPARE(rig.client(kAnna)->callCount("saveAttachment"), 1);
    const QList<QUrl> expected{QUrl::fromLocalFile(path)};
    QCOMPARE(desktop.shown, reveal ? expected : QList<QUrl>{});
    QCOMPARE(desktop.opened, reveal ? QList<QUrl>{} : expected);
    QCOMPARE(QFile::permissions(path), before);  // no execute bit added
  }

  void keyboardOpensAndUnopenableFilesAreShown() {
    FakeDesktop desktop;
    desktop.opens = false;
    ConversationRig rig({attachmentMessage(1, QStringLiteral("notiz.txt"))});
    const QString path = rig.env.dir.filePath(QStringLiteral("notiz.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Hallo\n");
    file.close();
    rig.client(kAnna)->answer("saveAttachment", path);
    auto* list = rig.list();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(rig.env.waitFor([&] { return !desktop.shown.isEmpty(); }));
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    QCOMPARE(desktop.shown, QList<QUrl>{QUrl::fromLocalFile(path)});
  }

  // Nothing could open or show the file: the error reaches the user like a failed action's.
  void failedHandOverIsShown_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("shows");
    QTest::addColumn<bool>("revealOnly");
    QTest::addColumn<QString>("error");
    const QString neither = QStringLiteral(
        "„notiz.txt“ konnte nicht geöffnet werden: kein Programm und kein Dateimanager verfügbar.");
    QTest::newRow("opened") << "notiz.txt" << true << false << false << QString();
    QTest::newRow("shown instead") << "notiz.txt" << false << true << false << QString();
    QTest::newRow("neither") << "notiz.txt" << false << false << false << neither;
    QTest::newRow("reveal without file manager")
        << "notiz.txt" << true << false << true
        << QStringLiteral(
               "„notiz.txt“ konnte nicht im Dateimanager gezeigt werden: "
               "kein Dateimanager verfügbar.");
    QTest::newRow("runnable without file manager")
        << "install.sh" << true << false << false
        << QStringLiteral(
               "„install.sh“ konnte nicht im Dateimanager gezeigt werden: "
               "kein Dateimanager verfügbar.");
  }
  void failedHandOverIsShown() {
    QFETCH(QString, name);
    QFETCH(bool, opens);
    QFETCH(bool, shows);
    QFETCH(bool, revealOnly);
    QFETCH(QString, error);
    FakeDesktop desktop;
    desktop.opens = opens;
    desktop.shows = shows;
    ConversationRig rig({attachmentMessage(1, name)});
    const QString path = rig.env.dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("echo hallo\n");
    file.close();
    rig.client(kAnna)->answer("saveAttachment", path);
    rig.list()->openAttachment(rig.list()->model()->index(0, 0), revealOnly);
    QVERIFY(rig.env.waitFor([&] { return !desktop.opened.isEmpty() || !desktop.shown.isEmpty(); }));
    rig.env.settle();
    QCOMPARE(rig.model->errorMessage().value_or(QString()), error);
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
    const QString path = rig.env.dir.filePath(QStringLiteral("a.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
    file.close();
    rig.client(kAnna)->answer("saveAttachment", path);
    rig.client(kAnna)->hold("saveAttachment");
    rig.list()->openAttachment(rig.list()->model()->index(0, 0), false);
    QVERIFY(rig.client(kAnna)->waitForCall("saveAttachment"));
    rig.view.reset();
    rig.client(kAnna)->release("saveAttachment");
    QVERIFY(rig.env.waitFor([&] { return !desktop.opened.isEmpty(); }));
  }

  void rowLabels() {
    auto none = attachmentMessage(2, QString());
    none.attachmentName.reset();
    none.attachmentSize = -1;
    ConversationRig rig({attachmentMessage(1, QStringLiteral("a.txt")), none});
    auto* rows = rig.list()->model();
    QCOMPARE(rows->index(0, 0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("Datei öffnen: a.txt, 1,5 kB"));
    QCOMPARE(rows->index(1, 0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("Datei öffnen: Anhang"));
  }

  void showItemsReachesTheFileManager() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.isConnected());
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/anhaenge/abc/rechnung.pdf"));
    QList<QUrl> opened;
    varnel::app::views::SystemDesktop desktop([&opened](const QUrl& url) {
      opened.append(url);
      return true;
    });
    // No file manager on the bus: the folder is opened instead.
    int failures = 0;
    desktop.showInFolder(file, [&failures] { ++failures; });
    QVERIFY(QTest::qWaitFor([&] { return !opened.isEmpty(); }));
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/anhaenge/abc"))});
    QCOMPARE(failures, 0);
    // Nor can the folder be opened: the caller learns it failed.
    varnel::app::views::SystemDesktop nothing([](const QUrl&) { return false; });
    nothing.showInFolder(file, [&failures] { ++failures; });
    QVERIFY(QTest::qWaitFor([&] { return failures == 1; }));

    FakeFileManager manager;
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    desktop.showInFolder(file, [&failures] { ++failures; });
    QVERIFY(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }));
    QCOMPARE(manager.shown, QStringList{file.toString()});
    QCOMPARE(opened.size(), 1);
    QCOMPARE(failures, 1);
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
  }
};

QTEST_MAIN(ConversationAttachmentsTest)
#include "tst_conversation_attachments.moc"

// Qt's own texts in German, as the program loads them at start: the attach dialog (Qt's own file
// dialog as the composer opens it), a field's context menu, the menu's key names, and a start
// without the translation file (English Qt texts, one log line).
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>

#include "conversation_fixture.h"
#include "program/qt_texts.h"
#include "view_test_support.h"
#include "views/shell/main_window.h"

using namespace varnel::testing;

namespace {

// The texts of a menu's entries (without the shortcut Qt appends after a tab), no separators.
QStringList entries(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts.append(action->text().section(u'\t', 0, 0));
  }
  return texts;
}

// The texts of a field's standard context menu.
QStringList contextMenuOf(QWidget* field) {
  std::unique_ptr<QMenu> menu;
  if (auto* line = qobject_cast<QLineEdit*>(field)) menu.reset(line->createStandardContextMenu());
  if (auto* text = qobject_cast<QPlainTextEdit*>(field)) {
    menu.reset(text->createStandardContextMenu());
  }
  return menu ? entries(menu.get()) : QStringList();
}

// A text as shown, without its mnemonic marks.
QString shown(QString text) {
  return text.remove(u'&');
}

QString labelText(QFileDialog* dialog, const char* name) {
  auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
  return label ? shown(label->text()) : QString();
}

// The attach dialog as the composer opens it, in a folder with one file, in its detail view.
QFileDialog* openAttachDialog(ConversationRig& rig, const QString& folder) {
  QTest::mouseClick(rig.composer()->attachButton(), Qt::LeftButton);
  QFileDialog* dialog = rig.composer()->fileDialog();
  if (dialog == nullptr) return nullptr;
  dialog->setDirectory(folder);
  dialog->setViewMode(QFileDialog::Detail);
  return dialog;
}

}  // namespace

class QtTextsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs first: without the file nothing is installed and one line says so.
  void withoutTheFileQtSpeaksEnglishAndOneLineSaysSo() {
    QTemporaryDir empty;
    QStringList lines;
    QVERIFY(!varnel::app::program::useGermanQtTexts(
        *qApp, [&lines](const QString& line) { lines.append(line); }, empty.path()));
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(QStringLiteral("[VRN] ")));
    QVERIFY(lines.first().contains(QStringLiteral("qtbase_de.qm")));
    QLineEdit field;
    QVERIFY(contextMenuOf(&field).contains(QStringLiteral("&Undo")));
  }

  void withTheFileQtSpeaksGerman() {
    QStringList lines;
    QVERIFY(varnel::app::program::useGermanQtTexts(
        *qApp, [&lines](const QString& line) { lines.append(line); }));
    QCOMPARE(lines, QStringList());
  }

  // Every field's context menu: a line, and the composer.
  void fieldContextMenusAreGerman() {
    ConversationRig rig;
    QLineEdit line;
    for (QWidget* field : {static_cast<QWidget*>(&line), static_cast<QWidget*>(rig.edit())}) {
      const QStringList texts = contextMenuOf(field);
      QVERIFY2(texts.startsWith(QStringLiteral("&Rückgängig")), qPrintable(texts.join('|')));
      for (const char* english : {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete"}) {
        QVERIFY2(!texts.contains(QLatin1String(english)), english);
      }
      QVERIFY(texts.contains(QStringLiteral("Einf&ügen")));
    }
  }

  // The menu shows its shortcuts with German key names.
  void menuShortcutsUseGermanKeyNames() {
    ConversationRig rig;
    varnel::app::views::MainWindow window(*rig.model, *rig.drafts);
    QStringList shortcuts;
    for (QAction* action : window.actions()) {
      shortcuts.append(action->shortcut().toString(QKeySequence::NativeText));
    }
    QCOMPARE(shortcuts, (QStringList{QStringLiteral("Strg+,"), QStringLiteral("Strg+Q")}));
  }

  // The attach dialog: its labels, buttons, column names and dates; light and dark.
  void theAttachDialogIsGerman_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void theAttachDialogIsGerman() {
    QFETCH(bool, dark);
    const QPalette light = QApplication::palette();
    if (dark) {
      QApplication::setPalette(varnel::testing::darkPalette());
    }
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("Rechnung.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'x'));
    file.flush();
    const QDateTime modified(QDate(2025, 3, 7), QTime(9, 41));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    ConversationRig rig;
    QFileDialog* dialog = openAttachDialog(rig, folder.path());
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(labelText(dialog, "lookInLabel"), QStringLiteral("Suchen in:"));
    QCOMPARE(labelText(dialog, "fileNameLabel"), QStringLiteral("Dateiname:"));
    QCOMPARE(labelText(dialog, "fileTypeLabel"), QStringLiteral("Dateien des Typs:"));
    QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Alle Dateien (*)")});
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QStringList buttonTexts;
    for (QAbstractButton* button : buttons->buttons()) buttonTexts.append(shown(button->text()));
    buttonTexts.sort();
    QCOMPARE(buttonTexts, (QStringList{QStringLiteral("Abbrechen"), QStringLiteral("Öffnen")}));

    auto* files = dialog->findChild<QFileSystemModel*>();
    QVERIFY(files);
    QStringList columns;
    for (int column = 0; column < files->columnCount(); ++column) {
      columns.append(files->headerData(column, Qt::Horizontal).toString());
    }
    QCOMPARE(columns, (QStringList{QStringLiteral("Name"), QStringLiteral("Größe"),
                                   QStringLiteral("Typ"), QStringLiteral("Änderungsdatum")}));
    const QModelIndex row = files->index(file.fileName());
    QTRY_VERIFY(files->data(row.siblingAtColumn(3)).isValid());
    // As the list shows them: through the dialog's view.
    auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(details);
    const QModelIndex shownRow = details->model()->index(0, 0, details->rootIndex());
    QCOMPARE(shownRow.data().toString(), QStringLiteral("Rechnung.pdf"));
    QCOMPARE(shownRow.siblingAtColumn(1).data().toString(), QStringLiteral("2,00 KiB"));
    QCOMPARE(shownRow.siblingAtColumn(3).data().toString(), QStringLiteral("07.03.25 09:41"));

    dialog->resize(760, 460);
    QCoreApplication::processEvents();
    QVERIFY(!saveScreenshot(dialog, dark ? QStringLiteral("attach-dialog-dark")
                                         : QStringLiteral("attach-dialog-light"))
                 .isEmpty());
    dialog->reject();
    QApplication::setPalette(light);
  }
};

QTEST_MAIN(QtTextsTest)
#include "tst_qt_texts.moc"

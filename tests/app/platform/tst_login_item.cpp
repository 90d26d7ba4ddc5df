// Start at login: the autostart entry's states, writing and removing it, Exec quoting, and when a
// start is minimised.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "platform/desktop_entry.h"
#include "platform/login_item.h"

using namespace varnel::app::platform;

namespace {

// Sets up one LoginItem on paths inside a temporary directory, so a test touches neither the
// user's own autostart folder nor their settings. The program is only a path: no file is created
// there, and the entry still counts as enabled. The log callback keeps this, so a Rig has to stay
// where it was built.
struct Rig {
  explicit Rig(const QString& programName = QStringLiteral("varnel-support"),
               bool launchedAtLogin = false)
      : settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat),
        program(dir.filePath(QStringLiteral("bin/") + programName)),
        item(dir.filePath(QStringLiteral("autostart")), program, settings, launchedAtLogin,
             [this](const QString& line) { log.append(line); }) {}

  // The folder is made first because QFile does not create missing parent folders. QVERIFY returns
  // from this helper only: a failed open marks the test as failed, but the calling test runs on.
  void writeEntry(const QString& text) {
    QDir().mkpath(dir.filePath(QStringLiteral("autostart")));
    QFile file(item.entryPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
  }
  // A missing file and an empty one both give an empty string, so a test that needs the entry gone
  // asks QFile::exists instead.
  QString entry() const {
    QFile file(item.entryPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  // The extra text lands after Exec, still inside the [Desktop Entry] group, so it has to be whole
  // lines that end in a newline.
  QString ours(const QString& extra = {}) const {
    // Both values go into one arg() call, which fills the places in a single pass. With two
    // chained calls, a percent sign followed by a digit in the program path could be taken for a
    // place marker.
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=VARNEL Support\nExec=%1\n%2")
        .arg(desktop_entry::execValue({program, QStringLiteral("--autostart")}), extra);
  }

  // The order of these fields matters: settings, program and item take their paths from dir while
  // they are constructed, and item's callback appends to log. Destruction runs backwards, so the
  // directory is deleted only after QSettings has written its file.
  QTemporaryDir dir;
  QSettings settings;
  QString program;
  QStringList log;
  LoginItem item;
};

}  // namespace

class LoginItemTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void switchingOnWritesAnEntryThatStartsThisProgram_data() {
    QTest::addColumn<QString>("programName");
    QTest::newRow("plain") << "varnel-support";
    // The space forces quotes and the percent sign has to be doubled, since a single one starts a
    // field code in Exec. The slash also puts the program one folder deeper.
    QTest::newRow("space and percent") << "My Apps/var%nel support";
    QTest::newRow("quotes, dollar, backslash") << "a\"b\\c$d`e";
  }
  void switchingOnWritesAnEntryThatStartsThisProgram() {
    QFETCH(QString, programName);
    Rig rig(programName);
    QVERIFY(!rig.item.isEnabled());
    QVERIFY(rig.item.set(true));
    QVERIFY(rig.item.isEnabled());
    QVERIFY(!rig.item.isBlockedByUser());
    const auto keys = desktop_entry::readGroup(rig.entry());
    QCOMPARE(keys.value("Type"), QStringLiteral("Application"));
    // Exec is split back into arguments instead of being compared as text, so the test holds for
    // whatever quoting the writer picks, as long as the reader gets the same two arguments out.
    const auto arguments = desktop_entry::execArguments(keys.value("Exec"));
    QVERIFY(arguments);
    QCOMPARE(*arguments, (QStringList{rig.program, QStringLiteral("--autostart")}));
    // The round trip would also pass if writer and reader both ignored the percent sign, so the
    // stored text itself is checked for the doubled one.
    if (programName.contains(u'%')) QVERIFY(keys.value("Exec").contains(QStringLiteral("%%")));
    QVERIFY(rig.log.isEmpty());
  }

  void execQuotingFollowsTheDesktopEntryRules() {
    QCOMPARE(desktop_entry::quoteExecArgument(QStringLiteral("/usr/bin/x")),
             QStringLiteral("/usr/bin/x"));
    // The space brings the quotes and the percent sign is doubled inside them: /a b/x% becomes "/a
    // b/x%%".
    QCOMPARE(desktop_entry::quoteExecArgument(QStringLiteral("/a b/x%")),
             QStringLiteral("\"/a b/x%%\""));
    QCOMPARE(desktop_entry::quoteExecArgument(QStringLiteral("a\\b")),
             QStringLiteral("\"a\\\\b\""));
    // Inside the file the backslash is escaped once more: four in all.
    QCOMPARE(desktop_entry::execValue({QStringLiteral("a\\b")}), QStringLiteral("\"a\\\\\\\\b\""));
    // An unclosed quote gives no result at all, not the arguments found so far.
    QVERIFY(!desktop_entry::execArguments(QStringLiteral("\"/open quote")));
  }

  void switchingOnWhileEnabledWritesNothing() {
    Rig rig;
    // The X-Mine line makes a rewrite visible. With the plain entry the comparison could pass even
    // if set(true) had written the same text again.
    const QString entry = rig.ours(QStringLiteral("X-Mine=1\n"));
    rig.writeEntry(entry);
    QVERIFY(rig.item.isEnabled());
    QVERIFY(rig.item.set(true));
    QCOMPARE(rig.entry(), entry);
  }

  void switchingOffRemovesTheEntry_data() {
    QTest::addColumn<bool>("present");
    QTest::newRow("enabled") << true;
    // Nothing to remove counts as success and logs nothing, even though the autostart folder does
    // not exist in this case.
    QTest::newRow("no entry") << false;
  }
  void switchingOffRemovesTheEntry() {
    QFETCH(bool, present);
    Rig rig;
    if (present) rig.writeEntry(rig.ours());
    QVERIFY(rig.item.set(false));
    QVERIFY(!QFile::exists(rig.item.entryPath()));
    QVERIFY(!rig.item.isEnabled());
    QVERIFY(rig.log.isEmpty());
  }

  // An entry is enabled when it starts this program and carries no off switch. It is blocked by
  // the user when it starts this program and does carry one, by either of the two keys.
  void entryStates_data() {
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("stale");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("blocked");
    QTest::newRow("ours") << "" << false << true << false;
    QTest::newRow("enabled explicitly") << "X-GNOME-Autostart-enabled=true\n"
                                        << false << true << false;
    QTest::newRow("switched off") << "X-GNOME-Autostart-enabled=false\n" << false << false << true;
    QTest::newRow("hidden") << "Hidden=true\n" << false << false << true;
    QTest::newRow("moved build") << "" << true << false << false;
    // The path is what decides here: an off switch in an entry for another path does not count as
    // the user's block on this program.
    QTest::newRow("moved build, switched off") << "Hidden=true\n" << true << false << false;
  }
  void entryStates() {
    QFETCH(QString, extra);
    QFETCH(bool, stale);
    QFETCH(bool, enabled);
    QFETCH(bool, blocked);
    Rig rig;
    QString entry = rig.ours(extra);
    // This relies on rig.program standing in the entry text unchanged, so the default name, which
    // needs no escaping, has to stay in use here.
    if (stale) entry.replace(rig.program, QStringLiteral("/old/place/varnel-support"));
    rig.writeEntry(entry);
    QCOMPARE(rig.item.isEnabled(), enabled);
    QCOMPARE(rig.item.isBlockedByUser(), blocked);
  }

  // An entry left by a moved build is replaced, so the program starts again.
  void switchingOnReplacesAStaleEntry() {
    Rig rig;
    rig.writeEntry(rig.ours().replace(rig.program, QStringLiteral("/old/varnel-support")));
    QVERIFY(rig.item.set(true));
    QVERIFY(rig.item.isEnabled());
    QVERIFY(rig.entry().contains(rig.program));
  }

  // A plain file in the folder's place makes the failure certain even when the tests run as root,
  // which a folder with its write permission removed would not.
  void anUnwritableFolderFailsWithOneLogLine() {
    Rig rig;
    QFile blocker(rig.dir.filePath(QStringLiteral("autostart")));  // a file where the folder goes
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!rig.item.set(true));
    QCOMPARE(rig.log.size(), 1);
    QVERIFY2(
        rig.log[0].startsWith(QStringLiteral("[VRN] Anmeldeobjekt eintragen fehlgeschlagen: ")),
        qPrintable(rig.log[0]));
    QVERIFY(!rig.item.isEnabled());
  }

  // Starting minimised needs all three at once: the option switched on, the entry enabled, and a
  // launch at login. Each of the last three rows takes away exactly one of them.
  void startMinimised_data() {
    // The column is a QVariant so that an option nobody ever set (invalid) stays distinct from one
    // set to false.
    QTest::addColumn<QVariant>("option");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("atLogin");
    QTest::addColumn<bool>("minimised");
    QTest::newRow("fresh install") << QVariant() << true << true << false;
    QTest::newRow("all three") << QVariant(true) << true << true << true;
    QTest::newRow("option off") << QVariant(false) << true << true << false;
    QTest::newRow("not enabled") << QVariant(true) << false << true << false;
    QTest::newRow("started by hand") << QVariant(true) << true << false << false;
  }
  void startMinimised() {
    QFETCH(QVariant, option);
    QFETCH(bool, enabled);
    QFETCH(bool, atLogin);
    QFETCH(bool, minimised);
    Rig rig(QStringLiteral("varnel-support"), atLogin);
    if (option.isValid()) rig.item.setStartsMinimized(option.toBool());
    if (enabled) QVERIFY(rig.item.set(true));
    QCOMPARE(rig.item.startsMinimized(), option.isValid() && option.toBool());
    QCOMPARE(rig.item.shouldStartMinimized(), minimised);
    // Neither switching the entry on nor reading the option may store a default: on a fresh
    // install the key is still absent at this point.
    QCOMPARE(rig.settings.contains(LoginItem::kStartMinimizedKey), option.isValid());
  }
};

QTEST_MAIN(LoginItemTest)
#include "tst_login_item.moc"

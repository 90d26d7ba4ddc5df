// The shared building blocks: theme colour texts, escaping and help texts, the status badge, the
// text rules, byte counts, the busy indicator, the toast (also as an alert to assistive tools)
// and the Tab order.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "view_test_support.h"
#include "views/common/busy_indicator.h"
#include "views/common/byte_count.h"
#include "views/common/colors.h"
#include "views/common/elided_label.h"
#include "views/common/mnemonic.h"
#include "views/common/status_badge.h"
#include "views/common/symbols.h"
#include "views/common/tab_chain.h"
#include "views/common/text_rules.h"
#include "views/common/theme.h"
#include "views/common/toast.h"

using namespace varnel::app::views;

namespace {

// A button by its text, a tab bar as "Tabs".
QString stopText(QWidget* widget) {
  // A button's text names its stop in the walk, so buttons in one window need distinct texts for a
  // failed comparison to show which stop is out of place.
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  // Other widgets appear under their class name, so an unexpected stop turns up in the compared
  // list, for example as QLineEdit, instead of going unnoticed.
  return qobject_cast<QTabBar*>(widget) ? QStringLiteral("Tabs")
                                        : QString::fromLatin1(widget->metaObject()->className());
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table first, and its
// namesake then runs once per row. The cases build their own widgets and share no members, but the
// default locale belongs to the whole process, so the case that changes it puts it back.
class CommonTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The column names and types must match the QFETCH calls of the test below, because Qt Test
  // looks the columns up by name while running.
  void colorFromHexReadsThemeTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QColor>("color");
    // The same colour as the hex text: 6C is 108, 5C is 92 and E7 is 231.
    const QColor brand(108, 92, 231);
    QTest::newRow("hash") << "#6C5CE7" << true << brand;
    QTest::newRow("lower after space") << " 6c5ce7" << true << brand;
    QTest::newRow("lower after tab") << "\t6c5ce7" << true << brand;
    QTest::newRow("trailing blanks") << "6C5CE7 \t" << true << brand;
    // Hashes are dropped wherever they stand, and six digits must remain.
    QTest::newRow("hash inside") << "6C5#CE7" << true << brand;
    QTest::newRow("several hashes") << "##6C5CE7#" << true << brand;
    QTest::newRow("no-break space around")
        << QString::fromUtf8("\u00A06C5CE7\u00A0") << true << brand;
    // Blanks are trimmed only at the ends. Inside the text, the no-break space remains as a
    // seventh character and the text is refused.
    QTest::newRow("no-break space inside")
        << QString::fromUtf8("6C5\u00A0CE7") << false << QColor();
    QTest::newRow("trailing line break") << "6C5CE7\n" << false << QColor();
    // Six characters in all, so a length check alone would let it pass, and a number parser that
    // skips leading whitespace would read 12345. Line breaks are not among the blanks that get
    // trimmed.
    QTest::newRow("leading line break") << "\n12345" << false << QColor();
    QTest::newRow("five and line break") << "12345\n" << false << QColor();
    // Also six characters long: a base 16 parser that accepts the prefix would take it for the
    // number 1234.
    QTest::newRow("0x prefix") << "0x1234" << false << QColor();
    QTest::newRow("three digits") << "FFF" << false << QColor();
    QTest::newRow("eight after hash") << "#6C5CE7FF" << false << QColor();
    QTest::newRow("empty") << "" << false << QColor();
    QTest::newRow("letters G") << "GGGGGG" << false << QColor();
    // The sign counts as one of the six characters, and the rest is read as the number 0FFFFF: red
    // 0F is 15, green and blue are 255.
    QTest::newRow("plus five F") << "+FFFFF" << true << QColor(15, 255, 255);
    QTest::newRow("minus zero") << "-00000" << true << QColor(0, 0, 0);
    // A minus sign passes only with the value zero, as in the row before; a number below zero is
    // no colour.
    QTest::newRow("minus one") << "-00001" << false << QColor();
    QTest::newRow("inner blank") << "6C 5CE" << false << QColor();
    // Unicode counts these six characters as digits, but only the ASCII ones are accepted.
    QTest::newRow("fullwidth digits") << QString::fromUtf8("１２３４５６") << false << QColor();
  }
  void colorFromHexReadsThemeTexts() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QColor, color);
    const auto parsed = colorFromHex(text);
    QCOMPARE(parsed.has_value(), valid);
    // A refused text leaves the optional empty, so it must not be dereferenced; the colour in
    // those rows only fills the column.
    if (valid) QCOMPARE(parsed->rgb(), color.rgb());
  }

  void tintFallsBackToTheBrandColour() {
    // No text and unreadable text both end at the brand colour, so callers get a usable tint
    // either way.
    QCOMPARE(tintFor(std::nullopt).rgb(), brandColor().rgb());
    QCOMPARE(tintFor(QStringLiteral("nope")).rgb(), brandColor().rgb());
    QCOMPARE(tintFor(QStringLiteral("#112233")).rgb(), QColor(0x11, 0x22, 0x33).rgb());
  }

  void tintSetsHighlightAndLinkWithReadableText() {
    // The text on the highlight depends on how bright the tint is: this pale yellow needs black,
    // the darker brand colour needs white.
    const QPalette light = tintedPalette(QPalette(), QColor(0xFF, 0xEE, 0x88));
    QCOMPARE(light.color(QPalette::Active, QPalette::Highlight), QColor(0xFF, 0xEE, 0x88));
    QCOMPARE(light.color(QPalette::Inactive, QPalette::Link), QColor(0xFF, 0xEE, 0x88));
    QCOMPARE(light.color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::black));
    const QPalette dark = tintedPalette(QPalette(), brandColor());
    QCOMPARE(dark.color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::white));
  }

  void escaping() {
    // Qt reads a single ampersand in a button's text as the mark of a shortcut letter and shows a
    // doubled one as itself, so each is doubled: three here become six.
    QCOMPARE(escapeMnemonic(QStringLiteral("A & B &&")), QStringLiteral("A && B &&&&"));
    const QString tip = plainToolTip(QStringLiteral("<b>x</b> & <img src=/etc/passwd>"));
    // The tip has to be recognised as rich text, or Qt would show the escaped entities as they are
    // written. The raw tags must be gone as well, or Qt would format the text and try to load the
    // image.
    QVERIFY(Qt::mightBeRichText(tip));
    QVERIFY(!tip.contains(QStringLiteral("<b>")));
    QVERIFY(!tip.contains(QStringLiteral("<img")));
  }

  void everySymbolIsBundled() {
    for (const char* name :
         {"bubble.left.and.bubble.right", "book", "wifi.slash", "checkmark", "trash",
          "person.crop.circle.badge.checkmark", "person.crop.circle.badge.clock",
          "person.crop.circle.badge.xmark", "paperclip", "sparkles", "doc.richtext"}) {
      QVERIFY2(hasSymbol(QLatin1String(name)), name);
      const QImage image = symbolPixmap(QLatin1String(name), 24, colors::red())
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32);
      // One nearly opaque red pixel proves that the symbol was drawn and took the requested
      // colour. The limit on green rules out white, whose red is just as high.
      bool painted = false;
      for (int y = 0; y < image.height() && !painted; ++y) {
        for (int x = 0; x < image.width() && !painted; ++x) {
          const QColor pixel = image.pixelColor(x, y);
          painted = pixel.alpha() > 200 && pixel.red() > 200 && pixel.green() < 100;
        }
      }
      QVERIFY2(painted, name);
    }
    // An unknown name gives a null icon, not a placeholder, so a misspelt name would leave an
    // empty spot; that is why the names above are tested one by one.
    QVERIFY(!hasSymbol(QStringLiteral("no.such.symbol")));
    QVERIFY(symbolIcon(QStringLiteral("no.such.symbol")).isNull());
    QVERIFY(!appIcon().pixmap(64).isNull());
  }

  // Tool tips stay rich text that shows literally; assistive tools get the same help as plain
  // text, never the tool tip's markup.
  void helpTextIsPlainForAssistiveTools() {
    QWidget window;
    auto* button = new QToolButton(&window);
    button->setAccessibleName(QStringLiteral("Kontext"));
    const QString help = QStringLiteral("<b>Kunde</b> & frühere Anfragen");
    setHelpText(button, help);
    QCOMPARE(button->toolTip(), plainToolTip(help));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    // Qt falls back on the tool tip when a widget has no accessible description, so without a
    // description of its own the button would have its markup read aloud.
    QCOMPARE(iface->text(QAccessible::Description), help);
    // Clearing must empty both texts, as a tool tip left behind would return as the description
    // through that same fallback.
    setHelpText(button, QString());
    QVERIFY(button->toolTip().isEmpty());
    QVERIFY(iface->text(QAccessible::Description).isEmpty());

    auto* label = new ElidedLabel(&window);
    label->setFullText(QStringLiteral("Kundin <i>mit</i> einem sehr langen Namen"));
    QAccessibleInterface* labelIface = QAccessible::queryAccessibleInterface(label);
    // The accessible name is the whole text, however much of it fits on screen, so the description
    // stays empty and nothing is read twice.
    QCOMPARE(labelIface->text(QAccessible::Name),
             QStringLiteral("Kundin <i>mit</i> einem sehr langen Namen"));
    QVERIFY(labelIface->text(QAccessible::Description).isEmpty());
  }

  void badge_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("color");
    // Taken from a default palette like the one the test passes to statusBadgeLook, so that the
    // two colours can be equal.
    const QColor secondary = colors::secondary(QPalette());
    QTest::newRow("bot") << "bot"
                         << "Bot" << colors::gray();
    QTest::newRow("queue") << "queue"
                           << "Wartet" << colors::orange();
    QTest::newRow("active") << "active"
                            << "Aktiv" << colors::green();
    QTest::newRow("closed") << "closed"
                            << "Zu" << secondary;
    // Statuses match exactly. Another case or surrounding blanks make a status unknown, and it is
    // then shown as received in the secondary colour.
    QTest::newRow("capitals") << "QUEUE"
                              << "QUEUE" << secondary;
    QTest::newRow("spaces") << " queue "
                            << " queue " << secondary;
    QTest::newRow("unknown") << "unknown"
                             << "unknown" << secondary;
    QTest::newRow("empty") << ""
                           << "" << secondary;
  }
  void badge() {
    QFETCH(QString, status);
    QFETCH(QString, label);
    QFETCH(QColor, color);
    const StatusBadgeLook look = statusBadgeLook(status, QPalette());
    QCOMPARE(look.label, label);
    QCOMPARE(look.color, color);
    StatusBadge widget(status);
    QCOMPARE(widget.label(), label);
  }

  void initials_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");
    QTest::newRow("empty") << ""
                           << "?";
    QTest::newRow("precomposed") << "élise"
                                 << "É";
    // Two code units form one character here; taking only the first would lose the accent.
    QTest::newRow("combining mark") << "e\u0301lise"
                                    << "E\u0301";
    QTest::newRow("emoji") << "😀 Ok"
                           << "😀";
  }
  void initials() {
    QFETCH(QString, name);
    QFETCH(QString, initial);
    QCOMPARE(avatarInitial(name), initial);
  }

  // A bounded beginning of a long text, never cut inside a character.
  void previews_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("preview");
    const QString e = QStringLiteral("e\u0301");                  // two units, one character
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");  // four units, one character
    const QString x = QStringLiteral("x");
    QTest::newRow("short") << "Hallo"
                           << "Hallo";
    // A text of exactly the limit stays whole and gets no ellipsis. One unit more and the ellipsis
    // is added after the limit, making the result one longer than the limit.
    QTest::newRow("exactly the limit") << x.repeated(kPreviewLength) << x.repeated(kPreviewLength);
    QTest::newRow("one over") << x.repeated(kPreviewLength + 1) << x.repeated(kPreviewLength) + "…";
    QTest::newRow("three megabytes") << x.repeated(3000000) << x.repeated(kPreviewLength) + "…";
    // The leading x shifts the pairs so that an even limit falls inside one. With a limit of 100,
    // for example, 49 pairs fit and make 99 units, because unit 100 would be an e without its
    // accent.
    QTest::newRow("never inside a character")
        << x + e.repeated(kPreviewLength) << x + e.repeated((kPreviewLength - 1) / 2) + "…";
    // The same with four units per flag: a limit of 100 would hold 24 flags, 97 units in all.
    // Cutting later could split a surrogate pair or leave half a flag.
    QTest::newRow("never inside a surrogate pair")
        << x + flag.repeated(kPreviewLength) << x + flag.repeated((kPreviewLength - 1) / 4) + "…";
  }
  void previews() {
    QFETCH(QString, text);
    QFETCH(QString, preview);
    QCOMPARE(previewPrefix(text), preview);
  }

  // German whatever the process's locale: each row under C and under US English.
  void byteCounts_data() {
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << quint64(0) << "0 Bytes";
    QTest::newRow("one") << quint64(1) << "1 Byte";
    QTest::newRow("26") << quint64(26) << "26 Bytes";
    QTest::newRow("999") << quint64(999) << "999 Bytes";
    // Units go up in steps of 1000, not 1024, and from here on the number has one decimal.
    QTest::newRow("1000") << quint64(1000) << "1,0 kB";
    QTest::newRow("1023") << quint64(1023) << "1,0 kB";
    QTest::newRow("1024") << quint64(1024) << "1,0 kB";
    QTest::newRow("half rounds up") << quint64(1050) << "1,1 kB";
    QTest::newRow("just below half") << quint64(1049) << "1,0 kB";
    QTest::newRow("999,9 kB") << quint64(999949) << "999,9 kB";
    // 999.95 would round to 1000,0 kB, so the unit has to be chosen with the rounding in mind; one
    // byte less still gives 999,9 kB.
    QTest::newRow("rounds into the next unit") << quint64(999950) << "1,0 MB";
    QTest::newRow("1,2 MB") << quint64(1200000) << "1,2 MB";
    QTest::newRow("the upload limit") << quint64(27262976) << "27,3 MB";
    QTest::newRow("GB") << quint64(1500000000) << "1,5 GB";
    QTest::newRow("TB") << quint64(2000000000000) << "2,0 TB";
    QTest::newRow("largest signed") << quint64(INT64_MAX) << "9,2 EB";
    // Read as a signed number, this value would be -1, so the count must stay unsigned throughout.
    QTest::newRow("largest") << quint64(UINT64_MAX) << "18,4 EB";
  }
  void byteCounts() {
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    // A default-constructed QLocale is a copy of the current default, kept here to be restored
    // after the loop.
    const QLocale before;
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
      // Both locales write a decimal point, so the comma in the expected texts cannot come from
      // the default locale.
      QLocale::setDefault(locale);
      QCOMPARE(byteCountText(bytes), text);
    }
    QLocale::setDefault(before);
  }

  void busyIndicatorRunsOnlyWhileShown() {
    QWidget window;
    auto* busy = new BusyIndicator(&window);
    QVERIFY(!busy->isAnimating());
    window.show();
    QVERIFY(busy->isAnimating());
    busy->hide();
    QVERIFY(!busy->isAnimating());
    busy->show();
    // The indicator itself is not hidden here, only its window, and the animation must stop all
    // the same.
    window.hide();
    QVERIFY(!busy->isAnimating());
  }

  // Tab follows the layouts, whenever a widget was made: one placed between two others later
  // takes its place there, a grid goes row by row, a tab widget is entered at its tabs, a child
  // outside the layouts comes last; Shift+Tab goes the same way back.
  void tabOrderFollowsTheLayouts() {
    QWidget window;
    // Qt's own Tab order follows creation, which would put this button first; the test expects it
    // after everything that is laid out.
    new QPushButton(QStringLiteral("Überlagert"), &window);  // made first, laid out nowhere
    auto* layout = new QVBoxLayout(&window);
    auto* top = new QPushButton(QStringLiteral("Oben"), &window);
    auto* gridBox = new QWidget(&window);
    auto* grid = new QGridLayout(gridBox);
    // Made in reverse: the layout, not the making, decides.
    for (const int row : {1, 0}) {
      // Created as B1, A1, B0, A0, the exact reverse of the expected order.
      for (const int column : {1, 0}) {
        grid->addWidget(
            new QPushButton(QStringLiteral("%1%2").arg(QChar(u'A' + column)).arg(row), gridBox),
            row, column);
      }
    }
    auto* tabs = new QTabWidget(&window);
    auto* page = new QWidget;
    (new QVBoxLayout(page))->addWidget(new QPushButton(QStringLiteral("Seite"), page));
    tabs->addTab(page, QStringLiteral("Eins"));
    auto* bottom = new QPushButton(QStringLiteral("Unten"), &window);
    layout->addWidget(top);
    layout->addWidget(gridBox);
    layout->addWidget(tabs);
    layout->addWidget(bottom);
    // Called once, before the late button exists, so the order has to be kept up when the layout
    // changes and not just set here.
    keepTabChainInScreenOrder(&window);
    window.show();
    window.activateWindow();
    // Keyboard focus needs an active window, and the walks below follow the focus.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    auto* late = new QPushButton(QStringLiteral("Später"), &window);
    layout->insertWidget(1, late);
    // A layout shows a newly added child through a queued call, and a hidden widget cannot take
    // the focus, so pending events must run before the walk.
    QCoreApplication::processEvents();
    // The forward walk starts from this button and ends when it comes round to it again, which is
    // why it closes the expected list.
    top->setFocus(Qt::TabFocusReason);
    const QList<QWidget*> forward = varnel::testing::tabWalk(true);
    QCOMPARE(varnel::testing::walkNames(forward, stopText),
             (QStringList{"Später", "A0", "B0", "A1", "B1", "Tabs", "Seite", "Unten", "Überlagert",
                          "Oben"}));
    QCOMPARE(forward.last(), top);
    QCOMPARE(varnel::testing::tabWalk(false), varnel::testing::reversedWalk(forward));
  }

  void toastShowsServerTextLiterally() {
    Toast toast;
    const QString text = QStringLiteral("<b>x</b> & <img src=\"/etc/hostname\">");
    toast.setMessage(text);
    auto* label = toast.findChild<QLabel*>();
    QVERIFY(label);
    // With Qt's automatic text format the label would take this message for rich text and render
    // the tags.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(toast.message(), text);
    QSignalSpy clicked(&toast, &Toast::clicked);
    // No layout sizes this toast, so it gets the height its wrapped text needs at a width of 300.
    toast.resize(300, toast.heightForWidth(300));
    toast.show();
    QTest::mouseClick(&toast, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
  }

  // Assistive tools read the toast as an alert, announced when it shows and when a new text
  // replaces the shown one; pressing it dismisses like a click.
  void toastIsAnAlert() {
    QWidget window;
    auto* toast = new Toast(&window);
    // An explicitly hidden child stays hidden when its window is shown, so the count below starts
    // with a toast that was never visible.
    toast->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    toast->setMessage(QStringLiteral("Server nicht erreichbar"));
    QCOMPARE(toast->alerts(), 0);  // not shown yet
    toast->show();
    QCOMPARE(toast->alerts(), 1);
    toast->setMessage(QStringLiteral("Server nicht erreichbar"));
    QCOMPARE(toast->alerts(), 1);  // the same text
    toast->setMessage(QStringLiteral("Sitzung abgelaufen"));
    QCOMPARE(toast->alerts(), 2);
    toast->hide();
    // A text set while hidden is announced once, at the next show, not when it is set.
    toast->setMessage(QStringLiteral("Noch ein Fehler"));
    QCOMPARE(toast->alerts(), 2);
    toast->show();
    QCOMPARE(toast->alerts(), 3);

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(toast);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::AlertMessage);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Noch ein Fehler"));
    QSignalSpy clicked(toast, &Toast::clicked);
    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY(actions);
    // The press comes through the accessibility interface without a mouse event, yet must raise
    // the same signal as a click.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicked.size(), 1);
  }
};

// Creates the QApplication that widgets need and runs the slots. The moc file is included after it
// because a Q_OBJECT class defined in a source file needs its generated code in that same file.
QTEST_MAIN(CommonTest)
#include "tst_common.moc"

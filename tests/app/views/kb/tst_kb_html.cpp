// The article HTML view: nothing read from disk or network, links filtered, reloads only on
// change, dark rules under a dark palette.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <thread>

#include "fifo_watch.h"
#include "views/kb/html_page.h"
#include "views/kb/html_view.h"

using namespace varnel::app::views;
using varnel::testing::FifoWatch;
using varnel::testing::svgNaming;

namespace {

// Lays the document out and paints it, which is when images are asked for.
void render(HTMLView& view) {
  view.resize(400, 300);
  view.show();
  (void)view.grab();
  // Runs what showing and grabbing left in the event queue, so the checks after this call see the
  // view with those events handled.
  QCoreApplication::processEvents();
}

// The image the document holds for `src`, asked for through the document as the layout does.
QImage imageFor(HTMLView& view, const QString& src) {
  const QVariant resource = view.document()->resource(QTextDocument::ImageResource, QUrl(src));
  // The document may hold the picture as a pixmap or as an image, so both are brought to a QImage.
  // An empty variant gives a null image of size 0 × 0, which fails a comparison with the 1 × 1
  // placeholder instead of passing for one.
  return resource.userType() == QMetaType::QPixmap ? resource.value<QPixmap>().toImage()
                                                   : resource.value<QImage>();
}

}  // namespace

// Each test builds its own HTMLView. What they share is the temporary directory and the link
// opener, which is static: a test that sets it must put it back.
class HtmlViewTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs once, before the data functions that build paths into the directory. The picture is 50 ×
  // 40, so a view that did read it could not be mistaken for one showing the 1 × 1 placeholder.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QImage real(50, 40, QImage::Format_RGB32);
    real.fill(Qt::red);
    QVERIFY(real.save(dir_.filePath("bild.png")));
  }

  void thePage() {
    // Pins the template's exact length in UTF-16 units: any edit to the style text has to change
    // this number too.
    QCOMPARE(articleStyleTemplate().size(), 522);
    QVERIFY(!articleStyleTemplate().endsWith(u'\n'));
    QCOMPARE(articlePage(QStringLiteral("<p>x</p>")), articleStyleTemplate() + "<p>x</p>");
    // No content at all gives the notice, while content that is present but empty stays empty.
    QCOMPARE(articleBody(std::nullopt), QStringLiteral("<p><i>Kein Inhalt.</i></p>"));
    QCOMPARE(articleBody(QString()), QString());
    // Qt gets the dark rules unwrapped, or none; never the media query.
    const QString light = renderedPage(articlePage({}), false);
    const QString dark = renderedPage(articlePage({}), true);
    QVERIFY(!light.contains("@media") && !dark.contains("@media"));
    QVERIFY(!light.contains("color:#fff"));
    QVERIFY(dark.contains("body{color:#fff}"));
    // In CSS the later of two equally specific rules wins, so the dark colour has to follow the
    // light one.
    QVERIFY(dark.indexOf("color:#fff") > dark.indexOf("color:#000"));
    QVERIFY(light.endsWith("</style><body>"));
  }

  // The absolute, file url and relative rows name the same picture that really exists; reading the
  // device would never reach an end.
  void imagesAreNeverRead_data() {
    QTest::addColumn<QString>("src");
    QTest::newRow("absolute") << dir_.filePath("bild.png");
    QTest::newRow("file url") << QUrl::fromLocalFile(dir_.filePath("bild.png")).toString();
    QTest::newRow("relative") << QStringLiteral("bild.png");
    QTest::newRow("device") << QStringLiteral("/dev/zero");
    QTest::newRow("remote") << QStringLiteral("https://example.invalid/bild.png");
  }
  void imagesAreNeverRead() {
    QFETCH(QString, src);
    const QString cwd = QDir::currentPath();
    // The current directory belongs to the whole process. It is put back before the first check,
    // because a failing QCOMPARE returns from the test at once.
    QDir::setCurrent(dir_.path());  // relative names would resolve here
    HTMLView view;
    view.setFragment(QStringLiteral("<p>Vor</p><img src=\"%1\"><p>Nach</p>").arg(src));
    render(view);
    QDir::setCurrent(cwd);
    const QImage image = imageFor(view, src);
    // One fully transparent pixel is the placeholder; the file on disk would have given 50 × 40 in
    // opaque red.
    QCOMPARE(image.size(), QSize(1, 1));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QVERIFY(view.toPlainText().contains("Nach"));
  }

  void aFifoIsNeverOpened() {
    const QByteArray fifo = QFile::encodeName(dir_.filePath("rohr"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // The writer's open returns only once somebody opens the FIFO for reading.
    std::atomic<bool> opened{false};
    std::thread writer([&] {
      const int fd = ::open(fifo.constData(), O_WRONLY);
      opened = true;
      if (fd >= 0) ::close(fd);
    });
    HTMLView view;
    view.setFragment(QStringLiteral("<img src=\"%1\"><p>Weiter</p>").arg(QString(fifo)));
    render(view);
    // Leaves time for an open made late or on another thread.
    QTest::qWait(100);
    // Sampled before the line below opens the FIFO itself, which lets the writer go on and set the
    // flag in any case.
    const bool openedByView = opened;
    // With O_NONBLOCK, opening for reading returns at once even if no writer is there yet. The
    // descriptor stays open until the join, so a writer thread that starts late still finds a
    // reader.
    const int release = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);  // frees the writer
    // Joined before any check can return: destroying a thread that is still joinable ends the
    // program.
    writer.join();
    if (release >= 0) ::close(release);
    QVERIFY(!openedByView);
    QCOMPARE(imageFor(view, QString(fifo)).size(), QSize(1, 1));
    QVERIFY(view.toPlainText().contains("Weiter"));
  }

  void dataImagesStillShow() {
    QImage dot(3, 2, QImage::Format_ARGB32);
    dot.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    const QString src = "data:image/png;base64," + QString::fromLatin1(png.toBase64());
    HTMLView view;
    view.setFragment(QStringLiteral("<img src=\"%1\">").arg(src));
    render(view);
    // Decoding happens off the main thread, so the placeholder may still be there at first; the
    // comparison is repeated until the real size appears.
    QTRY_COMPARE(imageFor(view, src).size(), QSize(3, 2));
  }

  // SVG names files, and Qt's SVG reader opens them: a data: SVG is never decoded.
  void dataSvgsOpenNothing() {
    // Needs a name of its own: the directory is shared, and mkfifo fails on a name that exists.
    const QByteArray fifo = QFile::encodeName(dir_.filePath("svg-rohr"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const QString toPng = svgNaming(dir_.filePath("bild.png"));
    const QString toFifo = svgNaming(QString::fromLocal8Bit(fifo));
    bool answered = false;
    {
      // The watch and the view live in an inner block, so both are gone when the last open below
      // asks whether a reader is left.
      FifoWatch watch(fifo);
      HTMLView view;
      view.setFragment(
          QStringLiteral("<img src=\"%1\"><img src=\"%2\"><p>Weiter</p>").arg(toPng, toFifo));
      render(view);
      // A zero timer fires on a coming turn of the event loop, which shows that the main thread
      // still answers after painting.
      QTimer::singleShot(0, &view, [&] { answered = true; });
      QVERIFY(QTest::qWaitFor([&] { return answered; }, 2000));
      QTest::qWait(100);
      QVERIFY(!watch.readerSeen());
      for (const QString& src : {toPng, toFifo}) {
        const QImage image = imageFor(view, src);
        QCOMPARE(image.size(), QSize(1, 1));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
      }
      QVERIFY(view.toPlainText().contains("Weiter"));
    }
    // Nobody holds it open for reading.
    errno = 0;
    // Opening a FIFO for writing with O_NONBLOCK fails with ENXIO when no process has it open for
    // reading.
    const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
    QCOMPARE(fd, -1);
    QCOMPARE(errno, ENXIO);
  }

  // An empty "absent" means that the row checks just that the text after the markup survives.
  void markupIsDefused_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("absent");
    QTest::newRow("link") << "<link rel=\"stylesheet\" href=\"" + dir_.filePath("x.css") +
                                 "\"><p>Sichtbar</p>"
                          << "";
    // A filter that ended the tag at the first > would leave "b' rel=icon>" behind as visible
    // text, hence the search for "b'".
    QTest::newRow("link with > in a value") << "<LINK href='a>b' rel=icon><p>Sichtbar</p>"
                                            << "b'";
    QTest::newRow("script") << "<script>document.write('Böse')</script><p>Sichtbar</p>"
                            << "Böse";
    QTest::newRow("style sheet import") << "<style>@import url(x.css);</style><p>Sichtbar</p>"
                                        << "import";
  }
  void markupIsDefused() {
    QFETCH(QString, html);
    QFETCH(QString, absent);
    HTMLView view;
    view.setFragment(html);
    render(view);
    QVERIFY2(view.toPlainText().contains("Sichtbar"), qPrintable(view.toPlainText()));
    if (!absent.isEmpty()) QVERIFY(!view.toPlainText().contains(absent));
  }

  void links_data() {
    QTest::addColumn<QString>("href");
    QTest::addColumn<bool>("toDesktop");
    QTest::newRow("http") << "http://example.com/hilfe" << true;
    QTest::newRow("https") << "https://example.com/" << true;
    QTest::newRow("mailto") << "mailto:hilfe@example.com" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("relative") << "andere.html" << false;
    QTest::newRow("absolute path") << "/etc/passwd" << false;
    // The scheme is an accepted one, but with a single slash the URL has a path and no host.
    QTest::newRow("http without host") << "http:/pfad" << false;
    QTest::newRow("custom scheme") << "vrnpair-support://x" << false;
  }
  void links() {
    QFETCH(QString, href);
    QFETCH(bool, toDesktop);
    QList<QUrl> opened;
    // Collects the URLs in place of the desktop, so no browser or mail program starts.
    HTMLView::setLinkOpener([&](const QUrl& url) {
      opened.append(url);
      return true;
    });
    HTMLView view;
    view.setFragment(QStringLiteral("<p><a href=\"%1\">Verweis</a></p>").arg(href));
    render(view);
    // A real click on the link's text.
    QTextCursor cursor = view.document()->find(QStringLiteral("Verweis"));
    QVERIFY(!cursor.isNull());
    // Two characters into the word, so that the click lands inside the link and not on its edge;
    // setting the position also drops the selection.
    cursor.setPosition(cursor.selectionStart() + 2);
    const QPoint at = view.cursorRect(cursor).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    // The opener refers to a local list, so it is removed before the checks that follow can
    // return.
    HTMLView::setLinkOpener({});
    QCOMPARE(opened.size(), toDesktop ? 1 : 0);
    if (toDesktop) QCOMPARE(opened.first(), QUrl(href));
    QCOMPARE(view.toPlainText().trimmed(), QStringLiteral("Verweis"));  // never navigated
    QVERIFY(view.source().isEmpty());
  }

  void anchorsScroll() {
    QString html = QStringLiteral("<p><a href=\"#ende\">Zum Ende</a></p>");
    // Eighty paragraphs make the page far taller than the 300 pixel view, so the anchor starts out
    // of sight.
    for (int i = 0; i < 80; ++i) html += QStringLiteral("<p>Zeile %1</p>").arg(i);
    html += QStringLiteral("<p><a name=\"ende\"></a>Ende</p>");
    int opened = 0;
    HTMLView::setLinkOpener([&](const QUrl&) { return ++opened, true; });
    HTMLView view;
    view.setFragment(html);
    render(view);
    QCOMPARE(view.verticalScrollBar()->value(), 0);
    view.followLink(QUrl(QStringLiteral("#ende")));
    HTMLView::setLinkOpener({});
    QVERIFY(view.verticalScrollBar()->value() > 0);
    // A bare fragment is followed inside the page and does not reach the opener.
    QCOMPARE(opened, 0);
  }

  void reloadsOnlyOnChange() {
    HTMLView view;
    view.setFragment(QString());  // the first call loads, even when empty
    QCOMPARE(view.loadCount(), 1);
    view.setFragment(QString());
    QCOMPARE(view.loadCount(), 1);
    view.setFragment(QStringLiteral("<p>A</p>"));
    view.setFragment(QStringLiteral("<p>A</p>"));
    // The empty page was load one, the first A is load two, and the repeated A adds none.
    QCOMPARE(view.loadCount(), 2);
    view.setFragment(QStringLiteral("<p>B</p>"));
    QCOMPARE(view.loadCount(), 3);
    QCOMPARE(view.lastHtml(), QStringLiteral("<p>B</p>"));
  }

  // Inline code in the system's fixed-pitch font on the template's faint background.
  void inlineCode_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void inlineCode() {
    QFETCH(bool, dark);
    HTMLView view;
    if (dark) {
      QPalette palette = view.palette();
      // Changing the base colour alone is enough to make the view use its dark rules.
      palette.setColor(QPalette::Base, QColor(30, 30, 30));
      view.setPalette(palette);
    }
    view.setFragment(QStringLiteral("<p>Befehl <code>reset --now</code> eingeben</p>"));
    render(view);
    QTextCursor cursor = view.document()->find(QStringLiteral("reset"));
    QVERIFY(!cursor.isNull());
    // After find the cursor stands at the end of the match, and charFormat describes the character
    // before it, here the last letter of "reset".
    const QTextCharFormat code = cursor.charFormat();
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QCOMPARE(code.fontFamilies().toStringList().value(0), fixed.family());
    QVERIFY(QFontInfo(code.font()).fixedPitch());
    const QColor background = code.background().color();
    QCOMPARE(background.rgb() & 0xffffff, dark ? 0xffffffu : 0u);
    // Alpha is stored in whole steps: 0.06 × 255 is 15.3 and 0.10 × 255 is 25.5, so either
    // neighbouring integer passes.
    QVERIFY(qAbs(background.alpha() - (dark ? 0.10 : 0.06) * 255) < 1);
    // The plain text beside it shows that font and background stay confined to the code element.
    const QTextCharFormat text = view.document()->find(QStringLiteral("Befehl")).charFormat();
    QVERIFY(!QFontInfo(text.font()).fixedPitch());
    QCOMPARE(text.background().style(), Qt::NoBrush);
  }

  void followsThePalette() {
    HTMLView view;
    view.setFragment(QStringLiteral("<p>Text</p>"));
    render(view);
    auto textColour = [&] {
      QTextCursor cursor = view.document()->find(QStringLiteral("Text"));
      return cursor.charFormat().foreground().color();
    };
    QCOMPARE(textColour(), QColor(Qt::black));
    QPalette dark = view.palette();
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    // Deliberately not white: the white expected below must come from the page's dark rule, not
    // from this palette colour.
    dark.setColor(QPalette::Text, QColor(200, 200, 200));
    view.setPalette(dark);
    // The palette change alone loaded the page a second time, without another setFragment.
    QCOMPARE(view.loadCount(), 2);
    QCOMPARE(textColour(), QColor(Qt::white));
  }

 private:
  // Holds the picture and the FIFOs of all the tests, and removes them when the test object is
  // destroyed.
  QTemporaryDir dir_;
};

QTEST_MAIN(HtmlViewTest)
#include "tst_kb_html.moc"

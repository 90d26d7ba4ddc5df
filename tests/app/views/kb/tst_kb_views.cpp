// The knowledge-base browser and the article dialog over a real model with fake clients.
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "kb_fixture.h"
#include "row_look.h"
#include "view_test_support.h"
#include "views/kb/article_list_view.h"
#include "views/kb/html_view.h"
#include "views/kb/kb_view.h"
#include "views/kb/visibility_badge.h"

using namespace varnel::app::views;
using namespace varnel::testing;
using varnel::app::bindings::FfiKbArticle;
using varnel::app::model::SessionModel;

namespace {

// Asks whether the widget would be visible if its window were, so the answer depends on the hide
// state of the widget and of its parents inside the window, not on the window being exposed.
bool shown(QWidget* w) {
  return w->isVisibleTo(w->window());
}

// A picture wider than the article's page: a gradient of 900 × 180 as a data: URL.
QString pictureSrc() {
  // Built on the first call and kept, so each later call returns the identical string.
  // screenshotsLightAndDark relies on that: it puts the string into the article's HTML and then
  // uses it again as the URL under which it looks up the image's state.
  static const QString src = [] {
    QImage image(900, 180, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 900, 180);
    gradient.setColorAt(0, QColor(108, 92, 231));
    gradient.setColorAt(1, QColor(0, 180, 160));
    painter.fillRect(image.rect(), gradient);
    // Painting has to end before the image is read by save(); the painter itself lives on until
    // the lambda returns.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The format must be named, since a QBuffer has no file name to take it from.
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
  }();
  return src;
}

// A browser in the rig's window, not yet shown.
struct Browser {
  // Browser keeps a plain pointer and has no destructor: the view is left to the window it is
  // given. Declare the rig before the Browser, as the tests do, so that the window outlives it.
  explicit Browser(KbRig& rig) : view(new KBView(*rig.model, rig.window.get())) {
    view->resize(rig.window->size());
  }
  void show(KbRig& rig) {
    rig.window->show();
    (void)QTest::qWaitForWindowExposed(rig.window.get());
    // Comes after the window is up, because a child widget only counts as visible once its window
    // does. Tests that count loads depend on this being the moment the view appears.
    view->show();
  }
  KBView* view;
};

}  // namespace

// Drives the article browser and the article dialog through real clicks and keys, and checks both
// the widgets and the calls that reach two fake account clients. Each test builds its own rig, so
// call counts start at zero. Answers are set before the view is shown or an article opened; a held
// call keeps the loading state in place until it is released. Where a test expects that no further
// call happens, it lets the rig settle before counting, as a late call would otherwise go
// unnoticed.
class KbViewsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void firstShowLoadsAndAFilledListDoesNot() {
    KbRig rig;
    // Holding one account's list keeps the model loading, so the busy bar can be checked without
    // racing the answer.
    rig.client(kAnnaKb)->hold("kbList");
    rig.client(kAnnaKb)->answer("kbList", page({article(11, "Passwort", {"konto"})}));
    rig.client(kBeaKb)->answer("kbList", page({}));
    Browser browser(rig);
    QCOMPARE(rig.client(kAnnaKb)->callCount("kbList"), 0);  // not before it is on screen
    browser.show(rig);
    QVERIFY(rig.client(kAnnaKb)->waitForCall("kbList"));
    // Loading: the bar shows and "Keine Artikel" does not.
    QVERIFY(shown(browser.view->busyBar()));
    QVERIFY(!browser.view->list()->showsEmptyText());
    rig.client(kAnnaKb)->release("kbList");
    QVERIFY(rig.env.waitFor([&] { return !rig.model->kbLoading(); }));
    QVERIFY(!shown(browser.view->busyBar()));
    QCOMPARE(browser.view->list()->model()->rowCount(), 1);
    QVERIFY(!browser.view->list()->showsEmptyText());
    // A tab switch brings it back with a filled list: nothing loads.
    browser.view->hide();
    browser.view->show();
    // Gives an unwanted reload the time to reach the client; comparing the count directly after
    // show() would pass even if one were on its way.
    rig.env.settle();
    QCOMPARE(rig.client(kAnnaKb)->callCount("kbList"), 1);
    varnel::testing::saveScreenshot(browser.view, QStringLiteral("kb-browser"));
  }

  // The counterpart to the filled list: with no articles to show, each return to the view asks the
  // server again. No list answers are set here, and the view ends up with its empty text.
  void emptyResultShowsKeineArtikelAndTheNextShowReloads() {
    KbRig rig;
    Browser browser(rig);
    browser.show(rig);
    rig.env.settle();
    QVERIFY(rig.env.waitFor([&] { return !rig.model->kbLoading(); }));
    QVERIFY(browser.view->list()->showsEmptyText());
    // Only the difference matters, so the count is taken once the first load is over.
    const int before = rig.client(kAnnaKb)->callCount("kbList");
    browser.view->hide();
    browser.view->show();
    rig.env.settle();
    QCOMPARE(rig.client(kAnnaKb)->callCount("kbList"), before + 1);
  }

  // Return and the button must behave alike. "searches" is false for blanks as well as for empty
  // text: such a submit loads the plain list instead of searching.
  void searchSubmitsTheTextAsTyped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("byReturn");
    QTest::addColumn<bool>("searches");
    QTest::newRow("return, word") << "passwort" << true << true;
    QTest::newRow("button, word") << "passwort" << false << true;
    QTest::newRow("return, blanks") << "   " << true << false;
    QTest::newRow("button, blanks") << "   " << false << false;
    QTest::newRow("return, empty") << "" << true << false;
    QTest::newRow("button, empty") << "" << false << false;
  }
  void searchSubmitsTheTextAsTyped() {
    QFETCH(QString, text);
    QFETCH(bool, byReturn);
    QFETCH(bool, searches);
    KbRig rig;
    rig.client(kAnnaKb)->answer("kbList", page({article(11, "Passwort")}));
    Browser browser(rig);
    browser.show(rig);
    rig.env.settle();
    // Taken after the first load, so that only the submit's own calls are measured below.
    const int lists = rig.client(kAnnaKb)->callCount("kbList");
    QLineEdit* field = browser.view->searchField();
    field->setFocus();
    QTest::keyClicks(field, text);
    QCOMPARE(shown(browser.view->resetButton()), !text.isEmpty());  // blanks count
    if (byReturn)
      QTest::keyClick(field, Qt::Key_Return);
    else
      QTest::mouseClick(browser.view->searchButton(), Qt::LeftButton);
    rig.env.settle();
    QCOMPARE(rig.client(kAnnaKb)->callCount("kbSearch"), searches ? 1 : 0);
    // Exactly one of the two calls is made per submit. "passwort" gives one kbSearch and leaves
    // the list count as it was; three blanks give no kbSearch and one more kbList.
    QCOMPARE(rig.client(kAnnaKb)->callCount("kbList"), lists + (searches ? 0 : 1));
    if (searches) QVERIFY(rig.client(kAnnaKb)->calls().contains("kbSearch(passwort, 30)"));
    // Submitting must not trim or clear the field: the three blanks are still there afterwards.
    QCOMPARE(field->text(), text);
  }

  // The cleared field and the hidden button are checked straight after the click, before the rig
  // settles, so they may not depend on the server. Only the reload is counted afterwards.
  void resetClearsAndReloads() {
    KbRig rig;
    rig.client(kAnnaKb)->answer("kbList", page({article(11, "Passwort")}));
    Browser browser(rig);
    browser.show(rig);
    rig.env.settle();
    const int lists = rig.client(kAnnaKb)->callCount("kbList");
    // Typed but not submitted, so the one extra kbList below can only come from the reset.
    QTest::keyClicks(browser.view->searchField(), "x");
    QVERIFY(shown(browser.view->resetButton()));
    QTest::mouseClick(browser.view->resetButton(), Qt::LeftButton);
    QCOMPARE(browser.view->searchField()->text(), QString());
    QVERIFY(!shown(browser.view->resetButton()));
    rig.env.settle();
    QCOMPARE(rig.client(kAnnaKb)->callCount("kbList"), lists + 1);
  }

  void rowsShowTagsOnASecondLine() {
    KbRig rig;
    rig.client(kAnnaKb)->answer(
        "kbList", page({article(11, "Ohne Stichwort"), article(12, "Mit", {"eins", "zwei"})}));
    Browser browser(rig);
    browser.show(rig);
    rig.env.settle();
    ArticleListView* list = browser.view->list();
    QCOMPARE(list->model()->rowCount(), 2);
    // The second line is measured by height: row 0 has no tags, row 1 has two, so row 1 must ask
    // for more room.
    QVERIFY(list->sizeHintForRow(1) > list->sizeHintForRow(0));
  }

  // A row opens its article; once the sheet has closed, the row looks as the others do.
  void aRowLooksPlainOnceItsSheetClosed() {
    KbRig rig;
    rig.client(kAnnaKb)->answer("kbList", page({article(11, "Passwort"), article(12, "Rückgabe")}));
    rig.client(kBeaKb)->answer("kbList", page({}));
    Browser browser(rig);
    browser.show(rig);
    ArticleListView* list = browser.view->list();
    // The click below needs row 1 to exist, so both rows must have arrived first.
    QVERIFY(rig.env.waitFor([&] { return list->model()->rowCount() == 2; }));
    KbRig::clickRow(list, 1);
    // A guarded pointer, because closing may delete the dialog. The wait below accepts either
    // outcome, deleted or merely hidden.
    QPointer<ArticleDialog> dialog = rig.dialog();
    QVERIFY(dialog && dialog->isVisible());
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    rig.env.settle();
    QTest::qWait(30);
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
    // Checked apart from the selection: an empty selection model does not by itself prove that the
    // row is painted like the others.
    QVERIFY(!looksChosen(list, 1));
    varnel::testing::saveScreenshot(browser.view, QStringLiteral("kb-browser-after-article"));
  }

  // Both accounts have an article with id 11, so the id alone can't tell them apart. Title, fetch
  // and view count must follow the account of the clicked row: row 0 is Anna's, row 1 is Bea's.
  void twinsOpenEachOnItsOwnAccount() {
    KbRig rig;
    rig.client(kAnnaKb)->answer("kbList", page({article(11, "Anna elf")}));
    rig.client(kBeaKb)->answer("kbList", page({article(11, "Bea elf")}));
    rig.client(kAnnaKb)->answer("kbGet", article(11, "Anna elf", {}, "<p>A</p>"));
    rig.client(kBeaKb)->answer("kbGet", article(11, "Bea elf", {}, "<p>B</p>"));
    Browser browser(rig);
    browser.show(rig);
    rig.env.settle();
    ArticleListView* list = browser.view->list();
    QCOMPARE(list->model()->rowCount(), 2);
    for (int row : {0, 1}) {
      const auto& account = row == 0 ? kAnnaKb : kBeaKb;
      KbRig::clickRow(list, row);
      QVERIFY(rig.dialog());
      // Checked before settling: the account must be right as soon as the row is opened, not only
      // once the fetch has come back.
      QCOMPARE(rig.model->articleAccountKey(), account.key());
      rig.env.settle();
      QCOMPARE(rig.dialog()->titleLabel()->text(), row == 0 ? "Anna elf" : "Bea elf");
      QCOMPARE(rig.client(account)->callCount("kbIncrementViews"), 1);
      QTest::mouseClick(rig.dialog()->doneButton(), Qt::LeftButton);
      // Closing has to clear both the dialog and the model's selection, so that the next round
      // starts with nothing open.
      QVERIFY(!rig.dialog());
      QVERIFY(!rig.model->kbSelected());
    }
    // Return on the current row opens it too, once.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(rig.dialog());
    rig.env.settle();
    // Bea's article was opened once in the loop and once by Return, which makes two. A key press
    // that opened it twice would give three.
    QCOMPARE(rig.client(kBeaKb)->callCount("kbIncrementViews"), 2);
  }

  // Only the three exact lower-case values are translated. Anything else is shown unchanged, so
  // "Public" stays "Public", and markup is neither interpreted nor stripped.
  void badge_data() {
    QTest::addColumn<QString>("visibility");
    QTest::addColumn<QString>("label");
    QTest::newRow("public") << "public"
                            << "Öffentlich";
    QTest::newRow("internal") << "internal"
                              << "Intern";
    QTest::newRow("agent_only") << "agent_only"
                                << "Nur Agenten";
    QTest::newRow("other case") << "Public"
                                << "Public";
    QTest::newRow("unknown") << "unknown"
                             << "unknown";
    QTest::newRow("markup stays text") << "<b>x</b>"
                                       << "<b>x</b>";
  }
  void badge() {
    QFETCH(QString, visibility);
    QFETCH(QString, label);
    QCOMPARE(visibilityLabel(visibility), label);
    VisibilityBadge badge;
    badge.setVisibility(visibility);
    QCOMPARE(badge.label(), label);
    QCOMPARE(badge.accessibleName(), label);
  }

  // With kbGet held, the dialog can only show the copy from the list, which has no content yet and
  // so gets the placeholder. After the release the same dialog must take over the fetched copy.
  // loadCount follows the page through this: 1 for the placeholder, 2 for the real content, and
  // still 2 when the same article is opened again.
  void articleShowsTheListCopyThenTheFetchedOneInPlace() {
    KbRig rig;
    rig.window->show();
    FfiKbArticle listed = article(11, "Passwort & Konto", {"konto"});
    listed.viewsCount = 1234;
    // A copy of the listed article, so id and title stay the same and only content, view count and
    // visibility differ.
    FfiKbArticle full = listed;
    full.content = QStringLiteral("<p>Voll</p>");
    full.viewsCount = 1235;
    full.visibility = QStringLiteral("agent_only");
    rig.client(kAnnaKb)->hold("kbGet");
    rig.client(kAnnaKb)->answer("kbGet", full);
    rig.model->openKb(kAnnaKb.key(), listed);
    ArticleDialog* dialog = rig.dialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QVERIFY(dialog->minimumWidth() >= 520 && dialog->minimumHeight() >= 520);
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Passwort & Konto"));
    // Plain text keeps a title with "&" or tags from being read as markup.
    QCOMPARE(dialog->titleLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(dialog->viewsLabel()->text(), QStringLiteral("1234 Aufrufe"));
    QCOMPARE(dialog->badge()->label(), QStringLiteral("Öffentlich"));
    QCOMPARE(dialog->body()->lastHtml(), QStringLiteral("<p><i>Kein Inhalt.</i></p>"));
    QCOMPARE(dialog->body()->loadCount(), 1);
    QVERIFY(dialog->body()->toPlainText().contains("Kein Inhalt."));

    rig.client(kAnnaKb)->release("kbGet");
    // Content is what the list copy lacks, so its presence marks the arrival of the fetched copy.
    QVERIFY(rig.env.waitFor([&] { return rig.model->kbSelected()->content.has_value(); }));
    QCOMPARE(rig.dialog(), dialog);  // the same dialog, updated in place
    QCOMPARE(dialog->viewsLabel()->text(), QStringLiteral("1235 Aufrufe"));
    QCOMPARE(dialog->badge()->label(), QStringLiteral("Nur Agenten"));
    QCOMPARE(dialog->body()->loadCount(), 2);
    // The same article again (another fetch): the page is not reloaded.
    rig.model->openKb(kAnnaKb.key(), full);
    rig.env.settle();
    QCOMPARE(rig.dialog(), dialog);
    QCOMPARE(dialog->body()->loadCount(), 2);
  }

  // The vote is held to show that the buttons lock and the thanks appear without waiting for the
  // server. The vote then has to survive the dialog: it is closed while the call is pending, and
  // reopening the unchanged article still shows it as voted.
  void aVoteShowsAtOnceAndAfterReopening() {
    KbRig rig;
    rig.window->show();
    FfiKbArticle a = article(11, "Passwort", {}, "<p>Text</p>");
    rig.client(kAnnaKb)->answer("kbGet", a);
    rig.client(kAnnaKb)->hold("kbVote");
    rig.model->openKb(kAnnaKb.key(), a);
    ArticleDialog* dialog = rig.dialog();
    QVERIFY(dialog->helpfulButton()->isEnabled() && dialog->unhelpfulButton()->isEnabled());
    QVERIFY(!shown(dialog->thanksLabel()));
    QTest::mouseClick(dialog->helpfulButton(), Qt::LeftButton);
    // Before the server answered.
    QVERIFY(!dialog->helpfulButton()->isEnabled() && !dialog->unhelpfulButton()->isEnabled());
    QVERIFY(shown(dialog->thanksLabel()));
    QCOMPARE(dialog->thanksLabel()->text(), QStringLiteral("Danke!"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!rig.model->kbSelected());
    QVERIFY(!rig.dialog());
    // The answer arrives when no dialog is open any more, and the vote must still stand
    // afterwards.
    rig.client(kAnnaKb)->release("kbVote");
    rig.env.settle();

    rig.model->openKb(kAnnaKb.key(), a);
    dialog = rig.dialog();
    QVERIFY(!dialog->helpfulButton()->isEnabled() && !dialog->unhelpfulButton()->isEnabled());
    QVERIFY(shown(dialog->thanksLabel()));
    // One call in all: reopening the article must not send the vote again.
    QCOMPARE(rig.client(kAnnaKb)->calls().filter("kbVote"), QStringList{"kbVote(11, true)"});
    // The twin on the other account is not voted on.
    dialog->close();  // the window's close button
    QVERIFY(!rig.model->kbSelected());
    rig.model->openKb(kBeaKb.key(), a);
    // Same id 11 but another account, so votes have to be kept per account and article, not per
    // id.
    QVERIFY(rig.dialog()->helpfulButton()->isEnabled());
  }

  // Colour emoji ignore the palette's disabled text: after a vote both buttons are drawn faded.
  void votedButtonsLookDisabled() {
    KbRig rig;
    rig.window->show();
    FfiKbArticle a = article(11, "Passwort", {}, "<p>Text</p>");
    rig.client(kAnnaKb)->answer("kbGet", a);
    rig.model->openKb(kAnnaKb.key(), a);
    ArticleDialog* dialog = rig.dialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // How much colour the button shows: the emoji's chroma summed over its pixels.
    const auto colour = [&](QPushButton* button) {
      // Grabbed out of the dialog rather than from the button, so the picture includes what lies
      // behind a faded button.
      const QImage image =
          dialog->grab(QRect(button->mapTo(dialog, QPoint()), button->size())).toImage();
      qint64 sum = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const QColor c = image.pixelColor(x, y);
          // Largest minus smallest channel: any grey gives 0, while (108, 92, 231) gives 231 - 92
          // = 139. Grey text and frames therefore add nothing to the sum.
          sum +=
              std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
        }
      }
      return sum;
    };
    // The button not clicked: no hover or focus in the picture.
    const qint64 enabled = colour(dialog->unhelpfulButton());
    QTest::mouseClick(dialog->helpfulButton(), Qt::LeftButton);
    QVERIFY(!dialog->unhelpfulButton()->isEnabled());
    const qint64 disabled = colour(dialog->unhelpfulButton());
    // Less than half the colour may remain: from 1000, at most 499 passes. The strict comparison
    // also fails when the enabled button showed no colour at all, so a missing emoji can't pass.
    QVERIFY2(disabled * 2 < enabled,
             qPrintable(QStringLiteral("%1 / %2").arg(disabled).arg(enabled)));
    varnel::testing::saveScreenshot(dialog, QStringLiteral("kb-article-voted"));
  }

  // Here the model ends the sheet, not the user: switching the display to the other account drops
  // the selection, and the dialog has to follow without a click.
  void theDialogClosesWhenTheArticleGoes() {
    KbRig rig;
    rig.window->show();
    rig.model->openKb(kAnnaKb.key(), article(11, "Passwort"));
    QPointer<ArticleDialog> dialog = rig.dialog();
    QVERIFY(dialog && dialog->isVisible());
    rig.model->setDisplay(kBeaKb.key());  // a scope change clears the sheet
    QVERIFY(!rig.model->kbSelected());
    QVERIFY(!rig.dialog());
    QVERIFY(!dialog || !dialog->isVisible());
  }

  void screenshotsLightAndDark() {
    for (const bool dark : {false, true}) {
      KbRig rig;
      // The palette belongs to the application, not to the rig, so it is kept here and put back at
      // the end of each round; otherwise the dark one would reach later windows.
      const QPalette light = QApplication::palette();
      if (dark) {
        QApplication::setPalette(
            varnel::testing::darkPalette());  // windows take the application's palette
      }
      rig.window->show();
      FfiKbArticle a = article(11, "Passwort zurücksetzen", {"konto"},
                               "<p>Klicke auf <b>Passwort vergessen</b> und folge dem "
                               "<a href=\"https://example.com\">Verweis</a> in der E-Mail.</p>"
                               "<p>Code: <code>reset --now</code></p><ul><li>Schritt eins</li>"
                               "<li>Schritt zwei</li></ul><p><img src=\"" +
                                   pictureSrc() + "\"></p>");
      a.viewsCount = 1234;
      rig.client(kAnnaKb)->answer("kbGet", a);
      rig.model->openKb(kAnnaKb.key(), a);
      ArticleDialog* dialog = rig.dialog();
      // Narrower than the 900 pixel picture, so the picture has to be scaled down to fit.
      dialog->resize(560, 600);
      QVERIFY(QTest::qWaitForWindowExposed(dialog));
      // The picture becomes ready some time after the dialog is up; a screenshot taken earlier
      // could lack it.
      QTRY_COMPARE(dialog->body()->images()->state(QUrl(pictureSrc())),
                   ArticleImages::State::ready);
      QTest::qWait(50);  // fitted to the width
      varnel::testing::saveScreenshot(
          dialog, dark ? QStringLiteral("kb-article-dark") : QStringLiteral("kb-article-light"));
      // White must appear in the page's HTML in the dark round and must be absent in the light
      // one, which shows that the page follows the palette.
      QCOMPARE(dialog->body()->toHtml().contains("#ffffff"), dark);
      QApplication::setPalette(light);
    }
  }
};

QTEST_MAIN(KbViewsTest)
#include "tst_kb_views.moc"

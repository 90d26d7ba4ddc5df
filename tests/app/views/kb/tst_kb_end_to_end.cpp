// The knowledge tab, the article dialog and the context panel against the real core and the
// fake support server: list, search, one view counted per opening, one vote for two clicks,
// related articles with their percentages; an article whose images name local files; an
// article with pictures on the web that arrive, fail, are too large or redirect to a file.
#include <sys/stat.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <memory>

#include "fifo_watch.h"
#include "model/model_environment.h"
#include "signed_in_server.h"
#include "view_test_support.h"
#include "views/kb/article_dialog.h"
#include "views/kb/article_list_view.h"
#include "views/kb/article_presenter.h"
#include "views/kb/context_panel.h"
#include "views/kb/context_rules.h"
#include "views/kb/html_data_image.h"
#include "views/kb/html_view.h"
#include "views/kb/kb_view.h"

using namespace varnel::app::model;
using namespace varnel::app::views;
using varnel::testing::SignedInServer;

namespace {

void clickRow(QListView* list, int row) {
  const QRect rect = list->visualRect(list->model()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// Opens article `id` of the loaded list in the presenter's dialog.
ArticleDialog* openArticle(SignedInServer& rig, ArticlePresenter* presenter, int64_t id) {
  rig.model.loadKb();
  if (!rig.env.waitFor([&] { return !rig.model.kbArticles().isEmpty(); }, 20000)) return nullptr;
  for (const auto& row : rig.model.kbArticles()) {
    if (row.article.id == id) rig.model.openKb(row.accountKey, row.article);
  }
  return presenter->dialog();
}

// Article `id` opened over `window`, shown with a presenter of its own.
ArticleDialog* showArticle(SignedInServer& rig, QWidget& window, int64_t id) {
  window.resize(900, 600);
  auto* presenter = new ArticlePresenter(rig.model, &window);
  window.show();
  return openArticle(rig, presenter, id);
}

QStringList titles(const SessionModel& model) {
  QStringList out;
  for (const auto& row : model.kbArticles()) out.append(row.article.title);
  return out;
}

}  // namespace

class KbEndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void browseReadVoteAndRelate() {
    SignedInServer rig;
    QVERIFY(rig.waitForMain());

    QWidget window;
    window.resize(900, 600);
    auto* presenter = new ArticlePresenter(rig.model, &window);
    auto* browser = new KBView(rig.model, &window);
    browser->resize(window.size());
    window.show();

    // The list: every published article of the server.
    QVERIFY(rig.env.waitFor(
        [&] { return !rig.model.kbLoading() && !rig.model.kbArticles().isEmpty(); }, 20000));
    QCOMPARE(titles(rig.model), (QStringList{"Passwort zurücksetzen", "Lieferzeiten",
                                             "Interne Eskalation", "Entwurf Rückgabe"}));
    QCOMPARE(rig.server.requests_for("kb_list").size(), 1u);
    varnel::testing::saveScreenshot(browser, QStringLiteral("kb-browser-end-to-end"));

    // Search through the field.
    browser->searchField()->setFocus();
    QTest::keyClicks(browser->searchField(), "liefer");
    QTest::keyClick(browser->searchField(), Qt::Key_Return);
    QVERIFY(
        rig.env.waitFor([&] { return rig.server.requests_for("kb_search").size() == 1; }, 20000));
    QVERIFY(
        rig.env.waitFor([&] { return titles(rig.model) == QStringList{"Lieferzeiten"}; }, 20000));

    // Open it: one view counted, the full article replaces the list's copy in place.
    clickRow(browser->list(), 0);
    ArticleDialog* dialog = presenter->dialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->viewsLabel()->text(), QStringLiteral("4 Aufrufe"));
    QVERIFY(rig.env.waitFor([&] { return rig.server.requests_for("kb_get").size() == 1; }, 20000));
    QVERIFY(rig.env.waitFor(
        [&] { return dialog->viewsLabel()->text() == QStringLiteral("5 Aufrufe"); }, 20000));
    QCOMPARE(rig.server.requests_for("kb_increment_views").size(), 1u);
    QVERIFY(dialog->body()->toPlainText().contains(QStringLiteral("2–3 Werktage")));

    // Two clicks, one vote.
    QTest::mouseClick(dialog->helpfulButton(), Qt::LeftButton);
    QTest::mouseClick(dialog->unhelpfulButton(), Qt::LeftButton);
    QTest::mouseClick(dialog->helpfulButton(), Qt::LeftButton);
    QVERIFY(rig.env.waitFor([&] { return rig.server.requests_for("kb_vote").size() == 1; }, 20000));
    QTest::qWait(200);
    QCOMPARE(rig.server.requests_for("kb_vote").size(), 1u);
    QVERIFY(rig.server.requests_for("kb_vote").front().json_body()["helpful"].get<bool>());
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    QVERIFY(!presenter->dialog());

    // Related articles of a conversation whose customer wrote about a password and a delivery.
    rig.server.push_customer_message(104, "Und wann kommt die Lieferung?");
    rig.model.selectTab("all");
    QVERIFY(rig.env.waitFor([&] { return !rig.model.sessionsLoading(); }, 20000));
    rig.model.openById(104, rig.key);
    QVERIFY(rig.env.waitFor([&] { return rig.model.selected().has_value(); }, 20000));
    rig.model.loadContext(104);
    ContextPanel* panel = ContextPanel::present(rig.model, nullptr, &window);
    QVERIFY(panel);
    QVERIFY(rig.env.waitFor([&] { return rig.model.ctxKb().size() >= 2; }, 20000));
    QStringList related;
    for (const auto& row : rig.model.ctxKb()) {
      related.append(row.article.title + ' ' +
                     relevancePercent(row.article.relevance).value_or(QStringLiteral("-")));
    }
    QCOMPARE(related, (QStringList{"Passwort zurücksetzen 100%", "Lieferzeiten 33%"}));
    QVERIFY(rig.env.waitFor([&] { return !rig.model.ctxHistory().isEmpty(); }, 20000));
    panel->resize(440, 640);
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    varnel::testing::saveScreenshot(panel, QStringLiteral("kb-context-end-to-end"));
  }

  // The server's article carries data: SVGs that name a local picture and a FIFO.
  void anArticleNeverOpensALocalFile() {
    QTemporaryDir dir;
    QImage red(50, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(dir.filePath("bild.png")));
    const QByteArray fifo = QFile::encodeName(dir.filePath("rohr"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const QString toPng = varnel::testing::svgNaming(dir.filePath("bild.png"));
    const QString toFifo = varnel::testing::svgNaming(QString::fromLocal8Bit(fifo));
    SignedInServer rig;
    QVERIFY(rig.waitForMain());
    rig.server.control_post(
        "/__control/article",
        {{"id", 12},
         {"content", QStringLiteral("<p>Vorher</p><img src=\"%1\"><img src=\"%2\"><p>Weiter</p>")
                         .arg(toPng, toFifo)
                         .toStdString()}});

    varnel::testing::FifoWatch watch(fifo);
    QWidget window;
    ArticleDialog* dialog = showArticle(rig, window, 12);
    QVERIFY(dialog);
    QVERIFY(rig.env.waitFor(
        [&] { return dialog->body()->toPlainText().contains(QStringLiteral("Weiter")); }, 20000));
    (void)dialog->grab();  // laid out and painted: every image was asked for
    bool answered = false;
    QTimer::singleShot(0, dialog, [&] { answered = true; });
    QVERIFY(QTest::qWaitFor([&] { return answered; }, 2000));
    QVERIFY(!watch.readerSeen());
    for (const QString& src : {toPng, toFifo}) {
      const QImage image = dialog->body()
                               ->document()
                               ->resource(QTextDocument::ImageResource, QUrl(src))
                               .value<QImage>();
      QCOMPARE(image.size(), QSize(1, 1));
    }
    varnel::testing::saveScreenshot(dialog, QStringLiteral("kb-article-data-svg"));
  }

  // Pictures on the web come through the core, with nothing of the agent's sent along; the
  // ones that fail stay placeholders.
  void webPicturesOfAnArticle() {
    SignedInServer rig;
    QVERIFY(rig.waitForMain());
    QImage green(60, 40, QImage::Format_RGB32);
    green.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(green.save(&buffer, "PNG"));
    const auto serve = [&](const char* path, nlohmann::json options) {
      options["path"] = path;
      options["auth"] = false;
      return QString::fromStdString(
          rig.server.control_post("/__control/file", options)["url"].get<std::string>());
    };
    const QString shown = serve(
        "/files/bild.png", {{"data_b64", png.toBase64().toStdString()}, {"mimetype", "image/png"}});
    const QString missing = QString::fromStdString(rig.server.base_url()) + "/files/fehlt.png";
    const QString garbage = serve("/files/kaputt.png", {{"text", "<html>kein Bild</html>"}});
    const QString tooLarge = serve("/files/gross.png", {{"size", kMaxDataImageBytes + 1}});
    const QString toFile = serve("/files/weiter.png", {{"redirect", "file:///etc/passwd"}});
    QString html = QStringLiteral("<p>Vorher</p>");
    for (const QString& src : {shown, missing, garbage, tooLarge, toFile})
      html += QStringLiteral("<p><img src=\"%1\"></p>").arg(src);
    rig.server.control_post("/__control/article",
                            {{"id", 12}, {"content", (html + "<p>Weiter</p>").toStdString()}});
    rig.server.clear_requests();

    QWidget window;
    ArticleDialog* dialog = showArticle(rig, window, 12);
    QVERIFY(dialog);
    HTMLView* body = dialog->body();
    QVERIFY(rig.env.waitFor([&] { return body->toPlainText().contains("Weiter"); }, 20000));
    (void)dialog->grab();
    QVERIFY(rig.env.waitFor([&] { return body->images()->pendingCount() == 0; }, 30000));
    using State = ArticleImages::State;
    QCOMPARE(body->images()->state(QUrl(shown)), State::ready);
    for (const QString& src : {missing, garbage, tooLarge, toFile})
      QCOMPARE(body->images()->state(QUrl(src)), State::failed);
    const QVariant picture = body->document()->resource(QTextDocument::ImageResource, QUrl(shown));
    QCOMPARE(picture.value<QPixmap>().size(), QSize(60, 40));

    // One request each, the redirect to a file not followed, no token, no cookie.
    QStringList paths;
    for (const auto& request : rig.server.requests_for("download")) {
      paths.append(QString::fromStdString(request.path));
      QCOMPARE(request.header("Authorization"), std::nullopt);
      QCOMPARE(request.header("Cookie"), std::nullopt);
    }
    paths.sort();
    QCOMPARE(paths, (QStringList{"/files/bild.png", "/files/fehlt.png", "/files/gross.png",
                                 "/files/kaputt.png", "/files/weiter.png"}));
    QVERIFY(rig.model.errorMessage() == std::nullopt);  // nothing for the agent to act on
    QCOMPARE(rig.model.tokenKeys().size(), 1);          // and nobody signed out
    dialog->resize(560, 600);
    varnel::testing::saveScreenshot(dialog, QStringLiteral("kb-article-web-pictures"));
  }

  // Articles with pictures from a server that sends them a byte at a time, opened and closed
  // again and again: at most four of their fetches ever run, never on the call pool; the closed
  // dialogs go at once, and the session list and an article load while the pictures still drip.
  void drippingPicturesHoldUpNoRead() {
    SignedInServer rig;
    QVERIFY(rig.waitForMain());
    // A call pool a few rounds of pictures would fill.
    rig.env.pool->setMaxThreadCount(16);
    QString html;
    for (int i = 0; i < 8; ++i) {
      const auto file = rig.server.control_post(
          "/__control/file", {{"path", "/files/tropf" + std::to_string(i) + ".png"},
                              {"size", 4096},
                              {"auth", false},
                              {"drip_ms", 200}});
      html += QStringLiteral("<p><img src=\"%1\"></p>")
                  .arg(QString::fromStdString(file["url"].get<std::string>()));
    }
    rig.server.control_post("/__control/article",
                            {{"id", 12}, {"content", (html + "<p>Ende</p>").toStdString()}});
    const struct Release {
      SignedInServer& rig;
      ~Release() { rig.server.control_post("/__control/drips", {{"release", true}}); }
    } release{rig};
    const auto drips = [&] { return rig.server.control_get("/__control/drips"); };

    QWidget window;
    window.resize(900, 600);
    auto* presenter = new ArticlePresenter(rig.model, &window);
    window.show();
    const int rounds = rig.env.pool->maxThreadCount() / kPictureFetches + 2;
    for (int round = 0; round < rounds; ++round) {
      QPointer<ArticleDialog> dialog = openArticle(rig, presenter, 12);
      QVERIFY(dialog);
      QVERIFY(rig.env.waitFor(
          [&] {
            (void)dialog->grab();
            return dialog->body()->images()->pendingCount() == 8;
          },
          20000));
      rig.model.closeArticle();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(dialog.isNull());
    }
    QVERIFY(rig.env.waitFor([&] { return drips()["open"].get<int>() == kPictureFetches; }, 20000));

    QElapsedTimer took;
    took.start();
    bool listed = false;
    rig.model.reloadSessionsAsync(false, [&] { listed = true; });
    QVERIFY(rig.env.waitFor([&] { return listed; }, 60000));
    const qint64 listMs = took.elapsed();
    const int openWhenListed = drips()["open"].get<int>();
    // The reads of the rounds before have all ended: the call pool is free of pictures.
    QVERIFY(rig.env.waitFor([&] { return rig.env.pool->activeThreadCount() == 0; }, 60000));
    rig.server.clear_requests();
    ArticleDialog* dialog = openArticle(rig, presenter, 12);
    QVERIFY(dialog);
    QVERIFY(rig.env.waitFor([&] { return rig.server.requests_for("kb_get").size() == 1; }, 60000));
    QVERIFY(rig.env.waitFor([&] { return dialog->body()->toPlainText().contains("Ende"); }, 60000));
    const auto state = drips();
    qInfo("session list after %lld ms, %d pictures dripping then, %d still, %d fetched in all",
          listMs, openWhenListed, state["open"].get<int>(), state["started"].get<int>());
    QCOMPARE(openWhenListed, kPictureFetches);
    QCOMPARE(state["open"].get<int>(), kPictureFetches);
    QCOMPARE(state["started"].get<int>(), kPictureFetches);
  }
};

QTEST_MAIN(KbEndToEndTest)
#include "tst_kb_end_to_end.moc"

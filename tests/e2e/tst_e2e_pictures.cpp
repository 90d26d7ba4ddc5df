// The whole program against three servers while an article with eight pictures from a server that
// sends them a byte at a time is opened and closed again and again: at most four picture fetches
// ever run, those of closed articles that had not started never start, and the next session list
// and article load as fast as before. The figures go to the log.
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>

#include "e2e_rig.h"
#include "model/model_environment.h"
#include "model/session_model.h"
#include "process_sampler.h"
#include "views/kb/article_dialog.h"
#include "views/kb/article_images.h"
#include "views/kb/article_presenter.h"
#include "views/kb/html_view.h"
#include "views/shell/main_window.h"
#include "views/shell/shell.h"

using namespace varnel::e2e;
using varnel::app::bindings::FfiKbArticle;
using varnel::app::model::kPictureFetches;
using varnel::app::views::ArticleDialog;

namespace {

constexpr int kPictures = 8;
constexpr int kRounds = 22;
constexpr int64_t kPictureArticle = 20;
constexpr int64_t kPlainArticle = 12;  // "Lieferzeiten", text only

// Milliseconds until the session lists of every account have loaded again; -1 when they never did.
qint64 listLoad(E2eRig& rig) {
  QElapsedTimer took;
  took.start();
  auto listed = std::make_shared<bool>(false);
  rig.model().reloadSessionsAsync(false, [listed] { *listed = true; });
  return rig.waitFor([&] { return *listed; }, 60000) ? took.elapsed() : -1;
}

// Opens article `id` of the live server in the main window's dialog, as the agent does, and lays
// the dialog out, so every picture it shows is asked for; the dialog, or null. With `loaded`, only
// once the server's copy has replaced the list's (its view count one up).
ArticleDialog* openArticle(E2eRig& rig, int64_t id, bool loaded) {
  const QString key = rig.slot(kLive).key;
  std::optional<FfiKbArticle> listed;
  for (const auto& row : rig.model().kbArticles()) {
    if (row.accountKey == key && row.article.id == id) listed = row.article;
  }
  if (!listed) return nullptr;
  rig.model().openKb(key, *listed);
  const auto dialog = [&] { return rig.shell().mainWindow().articlePresenter()->dialog(); };
  const bool shown = rig.waitFor(
      [&] {
        const std::optional<FfiKbArticle>& selected = rig.model().kbSelected();
        return selected && selected->id == id && dialog() &&
               (!loaded || selected->viewsCount > listed->viewsCount);
      },
      60000);
  if (!shown) return nullptr;
  (void)dialog()->grab();
  return dialog();
}

// Milliseconds until article `id` has loaded; -1 when it never did. The dialog is closed again.
qint64 articleLoad(E2eRig& rig, int64_t id) {
  QElapsedTimer took;
  took.start();
  const bool loaded = openArticle(rig, id, true) != nullptr;
  const qint64 ms = took.elapsed();
  rig.model().closeArticle();
  return loaded ? ms : -1;
}

}  // namespace

class PicturesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void drippingPicturesOfClosedArticles() {
    E2eRig rig;
    varnel::testing::FakeServer& server = rig.server(kLive);
    QString html;
    for (int i = 0; i < kPictures; ++i) {
      const auto file = server.control_post("/__control/file",
                                            {{"path", "/files/tropf" + std::to_string(i) + ".png"},
                                             {"size", 4096},
                                             {"auth", false},
                                             {"drip_ms", 200}});
      html += QStringLiteral("<p><img src=\"%1\"></p>")
                  .arg(QString::fromStdString(file["url"].get<std::string>()));
    }
    server.control_post("/__control/article", {{"id", kPictureArticle},
                                               {"title", "Bilder"},
                                               {"content", (html + "<p>Ende</p>").toStdString()}});
    // Whatever fails, the drips end, so no fetch keeps the rig waiting.
    const struct Release {
      varnel::testing::FakeServer& server;
      ~Release() { server.control_post("/__control/drips", {{"release", true}}); }
    } release{server};
    const auto drips = [&] { return server.control_get("/__control/drips"); };

    const QString started = rig.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    rig.model().loadKb();
    QVERIFY(rig.waitFor([&] { return !rig.model().kbArticles().isEmpty(); }, 30000));
    const qint64 freeList = listLoad(rig);
    const qint64 freeArticle = articleLoad(rig, kPlainArticle);
    QVERIFY(freeList >= 0 && freeArticle >= 0);
    const ProcessSample before = sampleProcess();

    // Each article closed as soon as its pictures were asked for; then the next list loads.
    qint64 slowestList = 0;
    int mostDripping = 0;
    QElapsedTimer rounds;
    rounds.start();
    for (int round = 0; round < kRounds; ++round) {
      QPointer<ArticleDialog> dialog = openArticle(rig, kPictureArticle, false);
      QVERIFY(dialog);
      QVERIFY(rig.waitFor([&] { return dialog->body()->images()->pendingCount() == kPictures; },
                          20000));
      rig.model().closeArticle();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(dialog.isNull());
      const qint64 list = listLoad(rig);
      QVERIFY(list >= 0);
      slowestList = std::max(slowestList, list);
      mostDripping = std::max(mostDripping, drips()["open"].get<int>());
    }
    const qint64 article = articleLoad(rig, kPlainArticle);
    const ProcessSample after = sampleProcess();
    const auto state = drips();
    qInfo(
        "%d rounds of %d dripping pictures: session list at most %lld ms (before %lld ms), "
        "then an article %lld ms (before %lld ms); pictures dripping at most %d at once, %d at "
        "the end, %d fetched in all; threads %d -> %d",
        kRounds, kPictures, slowestList, freeList, article, freeArticle, mostDripping,
        state["open"].get<int>(), state["started"].get<int>(), before.threads, after.threads);
    // Pictures on the shared read pool held lists back by tens of seconds; the margin leaves room
    // for a busy machine.
    QVERIFY2(slowestList <= freeList + 5000,
             qPrintable(QStringLiteral("a list took %1 ms").arg(slowestList)));
    QVERIFY2(article >= 0 && article <= freeArticle + 5000,
             qPrintable(QStringLiteral("the article took %1 ms").arg(article)));
    // The first article's four still drip; the pictures of every later one waited behind them and
    // went with their dialogs. A fetch gives up after 30 s, so on a slow machine a dialog open at
    // that moment gets four more.
    QVERIFY2(mostDripping <= kPictureFetches, qPrintable(QString::number(mostDripping)));
    QVERIFY(state["open"].get<int>() <= kPictureFetches);
    const int startedAtMost = kPictureFetches * int(1 + rounds.elapsed() / 30000);
    QVERIFY2(state["started"].get<int>() <= startedAtMost,
             qPrintable(QStringLiteral("%1 fetched").arg(state["started"].get<int>())));
    // The picture lane's threads, and a few more for the reads and writes of the article.
    QVERIFY2(after.threads <= before.threads + kPictureFetches + 4,
             qPrintable(QStringLiteral("threads %1 -> %2").arg(before.threads).arg(after.threads)));
  }
};

QTEST_MAIN(PicturesTest)
#include "tst_e2e_pictures.moc"

// The pictures of an article page: web pictures through the fetcher, decoded off the main thread,
// fitted to the page's width, within the page's budget.
#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>
#include <condition_variable>
#include <mutex>

#include "fakes/model_test_environment.h"
#include "model/session_model.h"
#include "view_test_support.h"
#include "views/kb/article_images.h"
#include "views/kb/html_data_image.h"
#include "views/kb/html_page.h"
#include "views/kb/html_view.h"

using namespace varnel::app::views;
using State = ArticleImages::State;

Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

QByteArray png(int w, int h, QColor colour = Qt::red) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QString dataSrc(const QByteArray& bytes, const char* type = "image/png") {
  return QStringLiteral("data:%1;base64,").arg(QLatin1String(type)) +
         QString::fromLatin1(bytes.toBase64());
}

// A GIF of 35 bytes whose logical screen is 5700 × 5700; `n` makes each one distinct.
QString gifBomb(int n) {
  QByteArray gif = QByteArray::fromBase64("R0lGODlhRBZEFoAAAAAAAP///ywAAAAAAQABAAACAkQBADs=");
  gif[13] = char(n);  // the first colour's red
  return dataSrc(gif, "image/gif");
}

// A fetcher that answers from a table on the next turn of the event loop and records the asks.
struct FakeWeb {
  QMap<QUrl, std::optional<QByteArray>> answers;
  QList<QUrl> asked;
  ArticleImages::Fetcher fetcher() {
    return [this](const QUrl& url, qint64 maxBytes, QObject* context,
                  std::function<void(std::optional<QByteArray>)> done) {
      asked.append(url);
      QVERIFY(maxBytes == kMaxDataImageBytes);
      const std::optional<QByteArray> answer = answers.value(url);
      QTimer::singleShot(0, context, [answer, done] { done(answer); });
    };
  }
};

// The core's fetch of web pictures: each blocks until the test lets it end, then brings a
// small picture; how many ran at once, and which.
class HeldWeb {
 public:
  QByteArray fetch(const QString& url) {
    std::unique_lock guard(lock_);
    started_.append(url);
    most_ = std::max(most_, ++running_);
    wake_.notify_all();
    wake_.wait(guard, [&] { return all_ || released_.contains(url); });
    --running_;
    return png(3, 3);
  }
  void release(const QString& url) {
    std::lock_guard guard(lock_);
    released_.append(url);
    wake_.notify_all();
  }
  void releaseAll() {
    std::lock_guard guard(lock_);
    all_ = true;
    wake_.notify_all();
  }
  QStringList started() {
    std::lock_guard guard(lock_);
    return started_;
  }
  int most() {
    std::lock_guard guard(lock_);
    return most_;
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  QStringList started_;
  QStringList released_;
  bool all_ = false;
  int running_ = 0;
  int most_ = 0;
};

void render(HTMLView& view, int width = 400) {
  view.resize(width, 300);
  view.show();
  (void)view.grab();
  QCoreApplication::processEvents();
}

bool settled(HTMLView& view) {
  return view.images()->pendingCount() == 0;
}

// The size the page shows the picture of `src` at (its format's width and height).
QSizeF shownSize(HTMLView& view, const QString& src) {
  for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (format.isImageFormat() && format.toImageFormat().name() == src)
        return {format.toImageFormat().width(), format.toImageFormat().height()};
    }
  }
  return {};
}

// The document's picture of `src`, as painting gets it.
QSize pictureSize(HTMLView& view, const QString& src) {
  const QVariant resource = view.document()->resource(QTextDocument::ImageResource, QUrl(src));
  return resource.userType() == QMetaType::QPixmap ? resource.value<QPixmap>().size()
                                                   : resource.value<QImage>().size();
}

}  // namespace

class PicturesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void webPictures_data() {
    QTest::addColumn<QString>("src");
    QTest::addColumn<std::optional<QByteArray>>("answer");
    QTest::addColumn<bool>("fetched");
    QTest::addColumn<QSize>("size");  // 1 × 1: the placeholder
    const QSize placeholder(1, 1);
    QTest::newRow("https png") << "https://bilder.example/a.png" << std::optional(png(30, 20))
                               << true << QSize(30, 20);
    QTest::newRow("http gif, type told by its bytes")
        << "http://bilder.example/b"
        << std::optional(QByteArray::fromBase64(
               "R0lGODlhAgADAPAAAP8AAAAAACH5BAAAAAAALAAAAAACAAMAAAIChF8AOw=="))
        << true << QSize(2, 3);
    QTest::newRow("fetch failed") << "https://bilder.example/404.png" << std::optional<QByteArray>()
                                  << true << placeholder;
    QTest::newRow("garbage") << "https://bilder.example/kaputt.png"
                             << std::optional(QByteArray("<html>Fehler</html>")) << true
                             << placeholder;
    QTest::newRow("svg") << "https://bilder.example/c.svg"
                         << std::optional(QByteArray("<svg xmlns='http://www.w3.org/2000/svg' "
                                                     "width='2' height='3'/>"))
                         << true << placeholder;
    QTest::newRow("bomb") << "https://bilder.example/bombe.gif"
                          << std::optional(QByteArray::fromBase64(
                                 "R0lGODlhRBZEFoAAAAAAAP///ywAAAAAAQABAAACAkQBADs="))
                          << true << placeholder;
    QTest::newRow("file") << "file:///etc/passwd" << std::optional(png(3, 3)) << false
                          << placeholder;
    QTest::newRow("relative") << "bilder/a.png" << std::optional(png(3, 3)) << false << placeholder;
    QTest::newRow("other scheme") << "ftp://bilder.example/a.png" << std::optional(png(3, 3))
                                  << false << placeholder;
  }
  void webPictures() {
    QFETCH(QString, src);
    QFETCH(std::optional<QByteArray>, answer);
    QFETCH(bool, fetched);
    QFETCH(QSize, size);
    FakeWeb web;
    web.answers.insert(QUrl(src), answer);
    HTMLView view;
    view.setImageFetcher(web.fetcher());
    view.setFragment(QStringLiteral("<p>Vor</p><img src=\"%1\"><p>Nach</p>").arg(src));
    render(view);
    QTRY_VERIFY(settled(view));
    QCOMPARE(web.asked, fetched ? QList<QUrl>{QUrl(src)} : QList<QUrl>{});
    (void)view.grab();
    QCOMPARE(pictureSize(view, src), size);
    QCOMPARE(view.images()->state(QUrl(src)), size == QSize(1, 1) ? State::failed : State::ready);
    QVERIFY(view.toPlainText().contains("Nach"));
  }

  // Never wider than the page, also after the view was resized; the page's own sizes hold
  // below that.
  void picturesFitThePage() {
    const QString wide = dataSrc(png(1000, 100));
    const QString sized = dataSrc(png(1000, 100, Qt::blue));
    HTMLView view;
    view.setFragment(QStringLiteral("<p><img src=\"%1\"></p><p><img src=\"%2\" width=\"200\"></p>")
                         .arg(wide, sized));
    render(view, 400);
    QTRY_VERIFY(settled(view));
    QTRY_VERIFY(shownSize(view, wide).width() > 0);
    QTRY_COMPARE(shownSize(view, sized), QSizeF(200, 20));
    const auto fits = [&] {
      const QSizeF size = shownSize(view, wide);
      return size.width() <= view.viewport()->width() &&
             size.width() > view.viewport()->width() - 40 &&
             qAbs(size.height() - size.width() / 10) < 1;
    };
    QVERIFY2(fits(), qPrintable(QStringLiteral("%1 in %2")
                                    .arg(shownSize(view, wide).width())
                                    .arg(view.viewport()->width())));
    QCOMPARE(view.horizontalScrollBar()->maximum(), 0);

    view.resize(700, 300);
    QTRY_VERIFY(shownSize(view, wide).width() > 600);
    QVERIFY(fits());
    view.resize(150, 300);
    QTRY_VERIFY(shownSize(view, wide).width() < 150);
    QVERIFY(fits());
    QVERIFY(shownSize(view, sized).width() < 150);
  }

  // A picture fitted to a page about as tall as the view: whether the vertical scroll bar comes
  // or goes, the fit settles after a few layouts and the event loop goes idle; no horizontal
  // scroll bar shows at any turn of it. Rows: the view's height against the page's as laid out
  // in a view tall enough for no scroll bar, across more than a scroll bar's width.
  void fittingSettlesAtTheScrollBar_data() {
    QTest::addColumn<int>("offset");
    for (int offset = -30; offset <= 8; offset += 2)
      QTest::addRow("page %+d px", -offset) << offset;
  }
  void fittingSettlesAtTheScrollBar() {
    QFETCH(int, offset);
    const QString src = dataSrc(png(40, 40, Qt::darkCyan));
    // Sized by the page wider than the view, so the fit scales it to the width.
    const QString html = QStringLiteral("<img src=\"%1\" width=\"1000\" height=\"1000\">").arg(src);
    bool horizontalSeen = false;
    // Shows the page in an open view, as the article dialog does, until its picture is ready;
    // then a few hundred turns of the event loop.
    const auto laidOut = [&](HTMLView& view, int height) {
      view.setFrameShape(QFrame::NoFrame);
      view.resize(400, height);
      view.show();
      view.setFragment(html);
      const auto turn = [&] {
        QCoreApplication::processEvents();
        horizontalSeen = horizontalSeen || view.horizontalScrollBar()->isVisible();
      };
      QElapsedTimer waited;
      waited.start();
      while (view.images()->state(QUrl(src)) != State::ready && waited.elapsed() < 20000) turn();
      for (int i = 0; i < 200; ++i) turn();
    };
    int pageHeight = 0;
    {
      HTMLView tall;
      laidOut(tall, 2000);
      pageHeight = qRound(tall.document()->size().height());
    }

    HTMLView view;
    int changes = 0;
    int layouts = 0;
    connect(view.document(), &QTextDocument::contentsChange, this, [&] { ++changes; });
    connect(view.document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            this, [&] { ++layouts; });
    horizontalSeen = false;
    laidOut(view, pageHeight + offset);
    QCOMPARE(view.images()->state(QUrl(src)), State::ready);
    const int changesSettled = changes;
    const int layoutsSettled = layouts;
    // A layout that keeps undoing itself would go on with every turn.
    for (int i = 0; i < 200; ++i) QCoreApplication::processEvents();
    qInfo("%d changes, %d layouts", changes, layouts);
    QVERIFY2(changes <= 4 && layouts <= 8,
             qPrintable(QStringLiteral("%1 changes, %2 layouts").arg(changes).arg(layouts)));
    QCOMPARE(changes, changesSettled);
    QCOMPARE(layouts, layoutsSettled);
    QVERIFY(!horizontalSeen);
    QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
    const qreal room =
        view.viewport()->width() - 2 * view.document()->documentMargin() - 2 * kArticleBodyPadding;
    QVERIFY2(shownSize(view, src).width() <= room,
             qPrintable(QStringLiteral("%1 in %2").arg(shownSize(view, src).width()).arg(room)));
    QVERIFY(shownSize(view, src).width() > room - 40);
    if (qAbs(offset) == 8) {
      varnel::testing::saveScreenshot(
          &view, QStringLiteral("kb-picture-at-scroll-bar-%1").arg(offset < 0 ? "over" : "under"));
    }
  }

  // The decoder never runs on the main thread: with the decoding thread held, the picture stays
  // pending while the event loop goes on.
  void decodingLeavesTheMainThread() {
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore gate;
    pool.start([&gate] { gate.acquire(); });
    {
      ArticleImages images(nullptr, &pool);
      const QUrl url(dataSrc(png(2000, 2000)));
      QVERIFY(images.picture(url).isNull());
      QCOMPARE(images.state(url), State::pending);
      bool turned = false;
      QTimer::singleShot(0, [&] { turned = true; });
      QTRY_VERIFY(turned);
      QCOMPARE(images.state(url), State::pending);
      gate.release();
      QTRY_COMPARE(images.state(url), State::ready);
      QCOMPARE(images.picture(url).size(), QSize(2000, 2000));
    }
    pool.waitForDone();
  }

  // Twenty GIF bombs and ten large but legal pictures: the bombs fail, the page holds no more
  // than its budget, and the pictures past it are placeholders.
  void aPageStaysWithinItsBudget() {
    QString html;
    QStringList bombs;
    for (int i = 0; i < 20; ++i) {
      bombs.append(gifBomb(i));
      html += QStringLiteral("<img src=\"%1\">").arg(bombs.last());
    }
    QStringList large;  // 16 MiB each decoded
    for (int i = 0; i < 10; ++i) {
      large.append(dataSrc(png(2048, 2048, QColor(i * 20, 0, 0))));
      html += QStringLiteral("<img src=\"%1\">").arg(large.last());
    }
    HTMLView view;
    view.setFragment(html + QStringLiteral("<p>Ende</p>"));
    render(view);
    QTRY_VERIFY_WITH_TIMEOUT(settled(view), 30000);
    for (const QString& src : std::as_const(bombs))
      QCOMPARE(view.images()->state(QUrl(src)), State::failed);
    int ready = 0;
    for (const QString& src : std::as_const(large))
      ready += view.images()->state(QUrl(src)) == State::ready ? 1 : 0;
    QCOMPARE(ready, int(kPageImageBytes / (2048 * 2048 * 4)));
    QVERIFY(view.images()->bytesHeld() <= kPageImageBytes);
    QVERIFY(view.toPlainText().contains("Ende"));

    // A new page has the whole budget again.
    view.setFragment(QStringLiteral("<img src=\"%1\">").arg(large.last()));
    (void)view.grab();
    QTRY_COMPARE(view.images()->state(QUrl(large.last())), State::ready);
    QCOMPARE(view.images()->bytesHeld(), qint64(2048) * 2048 * 4);
  }

  void aPageHasANumberOfPictures() {
    QString html;
    QStringList srcs;
    for (int i = 0; i < kPageImages + 6; ++i) {
      srcs.append(dataSrc(png(2, 2, QColor(i, 0, 0))));
      html += QStringLiteral("<img src=\"%1\">").arg(srcs.last());
    }
    HTMLView view;
    view.setFragment(html);
    render(view);
    QTRY_VERIFY(settled(view));
    int ready = 0;
    for (const QString& src : std::as_const(srcs))
      ready += view.images()->state(QUrl(src)) == State::ready ? 1 : 0;
    QCOMPARE(ready, kPageImages);
  }

  // The pictures of every page in the program come through the model, never more than four at
  // once, on threads of their own: across new pages and closed views, the fetches of a page
  // left behind that had not started never start, and what the others bring finds nobody.
  void fourFetchesAtATimeInTheWholeProgram() {
    HeldWeb web;
    varnel::testing::ModelTestEnvironment env;
    const struct Release {
      HeldWeb& web;
      ~Release() { web.releaseAll(); }
    } release{web};
    env.core.webResource = [&web](const QString& url, uint64_t) { return web.fetch(url); };
    varnel::app::model::SessionModel model(env.env());
    const ArticleImages::Fetcher fetcher = [&model](const QUrl& url, qint64 maxBytes,
                                                    QObject* context, auto done) {
      model.fetchArticleImage(url, uint64_t(maxBytes), context, std::move(done));
    };
    const auto page = [](const QString& name) {
      QString html;
      for (int i = 0; i < 8; ++i)
        html += QStringLiteral("<img src=\"https://bilder.example/%1%2.png\">").arg(name).arg(i);
      return html;
    };
    const auto names = [](const QString& name, int from, int to) {
      QStringList out;
      for (int i = from; i < to; ++i)
        out.append(QStringLiteral("https://bilder.example/%1%2.png").arg(name).arg(i));
      return out;
    };

    auto first = std::make_unique<HTMLView>();
    first->setImageFetcher(fetcher);
    first->setFragment(page("a"));
    render(*first);
    QTRY_COMPARE(web.started().size(), 4);
    QCOMPARE(first->images()->pendingCount(), 8);
    QCOMPARE(env.pool->activeThreadCount(), 0);  // the call pool stays free for everything else
    // A new page in the same view, and another view: everything waits for the four running.
    first->setFragment(page("b"));
    render(*first);
    HTMLView second;
    second.setImageFetcher(fetcher);
    second.setFragment(page("c"));
    render(second);
    QCoreApplication::processEvents();
    QCOMPARE(web.started().size(), 4);
    // The old page's four end: the new page's first four take their places, oldest first.
    for (const QString& url : names("a", 0, 4)) web.release(url);
    QTRY_COMPARE(web.started().size(), 8);
    QStringList next = web.started().mid(4);
    next.sort();
    QCOMPARE(next, names("b", 0, 4));
    // The first view closes while its fetches run: the second view's pictures follow them.
    first.reset();
    web.releaseAll();
    QTRY_COMPARE(second.images()->pendingCount(), 0);
    for (const QString& url : names("c", 0, 8))
      QCOMPARE(second.images()->state(QUrl(url)), State::ready);
    QStringList started = web.started();
    started.sort();
    QCOMPARE(started, names("a", 0, 4) + names("b", 0, 4) + names("c", 0, 8));
    QCOMPARE(web.most(), 4);
  }
};

QTEST_MAIN(PicturesTest)
#include "tst_kb_pictures.moc"

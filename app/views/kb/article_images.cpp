/*
 * Keeps one entry per picture URL of the current page and moves it from pending to ready or
 * failed. picture() starts the work on the first ask: a data URL goes straight to decode(), a web
 * URL through fetch() first, and both end in settle(), which stores the pixmap and emits the
 * signal. Entries are touched on the main thread; the pool's threads see just the work function
 * and the shared byte budget. reset() ends a page by replacing its context object, entries and
 * budget together.
 */
#include "views/kb/article_images.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QThreadPool>

#include "common/main_thread.h"
#include "model/bg_call.h"
#include "views/kb/html_data_image.h"

namespace varnel::app::views {
namespace {

// Decoding threads of the application's own, ended with it.
QThreadPool& decodePool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool(QCoreApplication::instance());
    // At most two pictures are decoded at once, however many pages share this pool.
    made->setMaxThreadCount(2);
    return made;
  }();
  return *pool;
}

bool isWeb(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  // A host is required: "http:a.png" has the right scheme but an empty host and is refused.
  return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool isData(const QUrl& url) {
  return url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
}

}  // namespace

ArticleImages::ArticleImages(QObject* parent, QThreadPool* pool)
    : QObject(parent),
      pool_(pool ? pool : &decodePool()),
      budget_(std::make_shared<ImageByteBudget>(kPageImageBytes)),
      page_(new QObject(this)) {
  VARNEL_ASSERT_MAIN_THREAD();
  // Every reader stops short of allocating more than one picture may hold, whatever a header
  // claims. Set once, before the first decoder starts.
  static const bool limited = [] {
    // Qt takes the limit in whole MiB, at four bytes a pixel: 16,777,216 pixels would give 64.
    // Below 262,144 pixels the division would give 0, which Qt reads as no limit.
    QImageReader::setAllocationLimit(int(kMaxDataImagePixels * 4 / (1024 * 1024)));
    return true;
  }();
  (void)limited;
}

ArticleImages::~ArticleImages() = default;

void ArticleImages::setFetcher(Fetcher fetcher) {
  fetcher_ = std::move(fetcher);
}

void ArticleImages::reset() {
  VARNEL_ASSERT_MAIN_THREAD();
  // The old page's fetches not started yet never start; what it still gets is dropped.
  delete page_;
  page_ = new QObject(this);
  entries_.clear();
  // A fresh object rather than a cleared one: decodings of the old page still hold the old budget
  // and go on charging that, not the new page's.
  budget_ = std::make_shared<ImageByteBudget>(kPageImageBytes);
}

QPixmap ArticleImages::picture(const QUrl& url) {
  VARNEL_ASSERT_MAIN_THREAD();
  const auto it = entries_.constFind(url);
  // Answers for pending and failed entries too, with their null pixmap, so repeated asks never
  // start the work again.
  if (it != entries_.constEnd()) return it->pixmap;
  begin(url);
  return {};
}

std::optional<ArticleImages::State> ArticleImages::state(const QUrl& url) const {
  const auto it = entries_.constFind(url);
  if (it == entries_.constEnd()) return std::nullopt;
  return it->state;
}

qint64 ArticleImages::bytesHeld() const {
  qint64 held = 0;
  for (const Entry& entry : entries_) {
    held += entry.bytes;
  }
  return held;
}

int ArticleImages::pendingCount() const {
  int pending = 0;
  for (const Entry& entry : entries_) pending += entry.state == State::pending ? 1 : 0;
  return pending;
}

void ArticleImages::begin(const QUrl& url) {
  const bool data = isData(url);
  const bool web = isWeb(url) && fetcher_;
  // Failed entries count towards the limit as well. With a limit of 2, the third different URL is
  // recorded as failed at once, without a settled signal.
  if ((!data && !web) || entries_.size() >= kPageImages) {
    entries_.insert(url, Entry{State::failed, {}});
    return;
  }
  // The pending entry has to exist before the work starts: settle() ignores a URL without one.
  entries_.insert(url, Entry{});
  if (data) {
    decode(url, [url](ImageByteBudget& budget) { return decodeDataImage(url, &budget); });
    return;
  }
  fetch(url);
}

void ArticleImages::fetch(const QUrl& url) {
  // Capturing this is sound because the callback is bound to page_, a child of this object.
  fetcher_(url, kMaxDataImageBytes, page_, [this, url](std::optional<QByteArray> bytes) {
    if (!bytes) {
      settle(url, {});
      return;
    }
    decode(url, [bytes = std::move(*bytes)](ImageByteBudget& budget) {
      // The format comes from the bytes themselves. An unknown signature gives a null image, which
      // settle() records as a failure.
      const std::optional<QByteArray> format = rasterFormatOf(bytes);
      return format ? decodeRasterImage(bytes, *format, &budget) : QImage();
    });
  });
}

void ArticleImages::decode(const QUrl& url, std::function<QImage(ImageByteBudget&)> work) {
  // The work holds its own share of the budget and does not touch this object, since it runs on a
  // pool thread and may outlast the page.
  model::bgCall(
      *pool_, page_, [budget = budget_, work = std::move(work)] { return work(*budget); },
      [this, url](model::Outcome<QImage> image) {
        settle(url, image ? std::move(image).value() : QImage());
      });
}

void ArticleImages::settle(const QUrl& url, QImage image) {
  const auto it = entries_.find(url);
  if (it == entries_.end()) return;
  if (image.isNull()) {
    it->state = State::failed;
  } else {
    it->state = State::ready;
    // Read before the image is moved into the pixmap on the next step.
    it->bytes = image.sizeInBytes();
    // The decoder delivered the screen's format: the pixmap takes the pixels over as they are.
    it->pixmap = QPixmap::fromImage(std::move(image));
  }
  // Comes last, so a listener that calls picture() finds the final state. A listener may also add
  // entries, after which the iterator must not be used.
  Q_EMIT settled(url, it->state == State::ready);
}

}  // namespace varnel::app::views

#include "views/kb/article_images.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QThreadPool>

#include "common/main_thread.h"
#include "model/bg_call.h"
#include "views/kb/html_data_image.h"

namespace varnel::app::views {
namespace {

// Web pictures fetched at once: the rest wait, so a page full of them cannot take every
// thread of the call pool.
constexpr int kParallelFetches = 4;

// Decoding threads of the application's own, ended with it.
QThreadPool& decodePool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool(QCoreApplication::instance());
    made->setMaxThreadCount(2);
    return made;
  }();
  return *pool;
}

bool isWeb(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool isData(const QUrl& url) {
  return url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
}

}  // namespace

ArticleImages::ArticleImages(QObject* parent, QThreadPool* pool)
    : QObject(parent),
      pool_(pool ? pool : &decodePool()),
      budget_(std::make_shared<ImageByteBudget>(kPageImageBytes)) {
  VARNEL_ASSERT_MAIN_THREAD();
  // Every reader stops short of allocating more than one picture may hold, whatever a header
  // claims. Set once, before the first decoder starts.
  static const bool limited = [] {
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
  ++page_;
  entries_.clear();
  waiting_.clear();
  fetching_ = 0;
  budget_ = std::make_shared<ImageByteBudget>(kPageImageBytes);
}

QPixmap ArticleImages::picture(const QUrl& url) {
  VARNEL_ASSERT_MAIN_THREAD();
  const auto it = entries_.constFind(url);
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
  if ((!data && !web) || entries_.size() >= kPageImages) {
    entries_.insert(url, Entry{State::failed, {}});
    return;
  }
  entries_.insert(url, Entry{});
  if (data) {
    decode(url, [url](ImageByteBudget& budget) { return decodeDataImage(url, &budget); });
    return;
  }
  waiting_.append(url);
  fetchMore();
}

void ArticleImages::fetchMore() {
  while (fetching_ < kParallelFetches && !waiting_.isEmpty()) {
    const QUrl url = waiting_.takeFirst();
    ++fetching_;
    const quint64 page = page_;
    fetcher_(url, kMaxDataImageBytes, this, [this, page, url](std::optional<QByteArray> bytes) {
      if (page != page_) return;
      --fetching_;
      if (!bytes) {
        settle(url, {});
      } else {
        decode(url, [bytes = std::move(*bytes)](ImageByteBudget& budget) {
          const std::optional<QByteArray> format = rasterFormatOf(bytes);
          return format ? decodeRasterImage(bytes, *format, &budget) : QImage();
        });
      }
      fetchMore();
    });
  }
}

void ArticleImages::decode(const QUrl& url, std::function<QImage(ImageByteBudget&)> work) {
  const quint64 page = page_;
  model::bgCall(
      *pool_, this, [budget = budget_, work = std::move(work)] { return work(*budget); },
      [this, page, url](model::Outcome<QImage> image) {
        if (page != page_) return;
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
    it->bytes = image.sizeInBytes();
    // The decoder delivered the screen's format: the pixmap takes the pixels over as they are.
    it->pixmap = QPixmap::fromImage(std::move(image));
  }
  Q_EMIT settled(url, it->state == State::ready);
}

}  // namespace varnel::app::views

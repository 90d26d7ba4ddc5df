// The pictures of one article page: decoded and fetched off the main thread, within the page's
// budget, and announced when they are ready.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace varnel::app::views {

class ImageByteBudget;

// data: URLs are decoded as their media type declares; http and https pictures come from the
// fetcher and are decoded as their signature says, raster formats only. Each picture is asked for
// once per page; past the page's number of pictures or its decoded bytes, and for every other
// scheme, a picture fails. A page's fetches and decodings report to a context of that page's
// own, destroyed when the page goes: the fetcher need never start those still waiting, and late
// results find nobody. Main thread.
class ArticleImages final : public QObject {
  Q_OBJECT

 public:
  // Brings the bytes of a web picture (at most `maxBytes`), or none; `done` runs on the main
  // thread, only while `context` lives. How many come at once is the fetcher's to decide: the
  // program's fetches a few at a time for all pages together.
  using Fetcher = std::function<void(const QUrl& url, qint64 maxBytes, QObject* context,
                                     std::function<void(std::optional<QByteArray> bytes)> done)>;
  enum class State { pending, ready, failed };

  // Decodes on `pool` (a small pool of the application's own when null).
  explicit ArticleImages(QObject* parent = nullptr, QThreadPool* pool = nullptr);
  ~ArticleImages() override;

  // Without a fetcher, web pictures fail.
  void setFetcher(Fetcher fetcher);
  // A new page: every picture is forgotten and late results of the old page are dropped.
  void reset();
  // The picture of `url` once it is ready, else a null pixmap; the first ask starts its work.
  QPixmap picture(const QUrl& url);
  // None when `url` was not asked for on this page.
  std::optional<State> state(const QUrl& url) const;
  // Decoded bytes the page's ready pictures hold.
  qint64 bytesHeld() const;
  // Pictures asked for and not yet settled.
  int pendingCount() const;

 Q_SIGNALS:
  // A picture is ready or failed for good.
  void settled(const QUrl& url, bool ready);

 private:
  struct Entry {
    State state = State::pending;
    QPixmap pixmap;
    qint64 bytes = 0;
  };
  void begin(const QUrl& url);
  void fetch(const QUrl& url);
  void decode(const QUrl& url, std::function<QImage(ImageByteBudget&)> work);
  void settle(const QUrl& url, QImage image);

  QThreadPool* pool_;
  Fetcher fetcher_;
  QHash<QUrl, Entry> entries_;
  std::shared_ptr<ImageByteBudget> budget_;
  // The page's own context (a child); replaced by every new page.
  QObject* page_;
};

}  // namespace varnel::app::views

// HTMLView: an article body after the style template, in a QTextBrowser that loads nothing.
#pragma once

#include <QString>
#include <QTextBrowser>
#include <QTextFormat>
#include <QTextFragment>
#include <QUrl>
#include <functional>

#include "views/kb/article_images.h"

namespace varnel::app::views {

// Runs no scripts (QTextBrowser has none) and reads nothing itself: pictures of data: URLs and
// of the web come from ArticleImages (raster formats only, off the main thread) and are scaled
// down to the page's width (what a vertical scroll bar leaves, whether one shows or not); every
// other resource, and a picture until it is ready, gets an inert placeholder, since an empty
// answer makes QTextDocument read the file itself (relative names against the working
// directory; a FIFO would block the main thread). Inline code is in the system's fixed-pitch
// font. Links never navigate in the view: "#…" scrolls, http, https and mailto go to the
// desktop, anything else is ignored. Main thread.
class HTMLView final : public QTextBrowser {
  Q_OBJECT

 public:
  explicit HTMLView(QWidget* parent = nullptr);

  // Shows the template followed by `html`; loads only when `html` differs from the fragment
  // loaded last (the first call always loads), so the scroll position survives re-renders.
  void setFragment(const QString& html);
  const QString& lastHtml() const { return lastHtml_; }
  // How often a page was loaded into this view.
  int loadCount() const { return loads_; }
  // What a click on `url` does (see linkActionFor).
  void followLink(const QUrl& url);

  // Where links for the desktop go (QDesktopServices when none is set). Tests replace it; an
  // empty function restores the default. Main thread.
  using LinkOpener = std::function<bool(const QUrl&)>;
  static void setLinkOpener(LinkOpener opener);

  // Where web pictures come from; without one they stay placeholders.
  void setImageFetcher(ArticleImages::Fetcher fetcher);
  ArticleImages* images() const { return images_; }

 protected:
  QVariant loadResource(int type, const QUrl& name) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool darkPalette() const;
  void load();
  void pictureSettled(const QUrl& url, bool ready);
  void forEachPicture(
      const std::function<void(const QTextFragment&, const QTextImageFormat&)>& visit) const;
  // Fits every picture to the page's width (one not ready yet at the size the page gives it),
  // soon (once for many pictures).
  void fitSoon();
  void fitPictures();
  int pictureRoom() const;

  ArticleImages* images_;
  bool fitPending_ = false;
  QString lastHtml_;
  bool loaded_ = false;
  bool dark_ = false;
  int loads_ = 0;
};

}  // namespace varnel::app::views

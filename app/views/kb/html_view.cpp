#include "views/kb/html_view.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFontDatabase>
#include <QImage>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

#include "views/kb/html_page.h"

namespace varnel::app::views {
namespace {

// Where a picture's format keeps the width and height the page gave it (-1: none).
constexpr int kPageWidth = QTextFormat::UserProperty + 1;
constexpr int kPageHeight = QTextFormat::UserProperty + 2;

HTMLView::LinkOpener& linkOpener() {
  static HTMLView::LinkOpener opener;
  return opener;
}

std::optional<qreal> pageLength(const QTextImageFormat& format, int property) {
  const qreal value = format.doubleProperty(property);
  return value >= 0 ? std::optional(value) : std::nullopt;
}

}  // namespace

HTMLView::HTMLView(QWidget* parent) : QTextBrowser(parent), images_(new ArticleImages(this)) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setAccessibleName(QStringLiteral("Artikelinhalt"));
  document()->setUndoRedoEnabled(false);
  connect(this, &QTextBrowser::anchorClicked, this, &HTMLView::followLink);
  connect(images_, &ArticleImages::settled, this, &HTMLView::pictureSettled);
  dark_ = darkPalette();
}

void HTMLView::setFragment(const QString& html) {
  if (loaded_ && html == lastHtml_) return;
  lastHtml_ = html;
  loaded_ = true;
  images_->reset();
  load();
}

void HTMLView::setImageFetcher(ArticleImages::Fetcher fetcher) {
  images_->setFetcher(std::move(fetcher));
}

void HTMLView::load() {
  dark_ = darkPalette();
  ++loads_;
  setHtml(renderedPage(articlePage(lastHtml_), dark_,
                       QFontDatabase::systemFont(QFontDatabase::FixedFont).family()));
  // Every picture of the page is asked for now, whatever QTextDocument kept from before; those
  // ready already (a reload for the palette) go straight back in.
  forEachPicture([this](const QTextFragment&, const QTextImageFormat& format) {
    const QUrl url(format.name());
    const QPixmap picture = images_->picture(url);
    if (!picture.isNull()) document()->addResource(QTextDocument::ImageResource, url, picture);
  });
  // At once: a picture the page makes wider than the view would show a horizontal scroll bar
  // until the next turn of the event loop.
  fitPictures();
}

void HTMLView::forEachPicture(
    const std::function<void(const QTextFragment&, const QTextImageFormat&)>& visit) const {
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.isValid() && fragment.charFormat().isImageFormat())
        visit(fragment, fragment.charFormat().toImageFormat());
    }
  }
}

void HTMLView::pictureSettled(const QUrl& url, bool ready) {
  if (!ready) return;
  document()->addResource(QTextDocument::ImageResource, url, images_->picture(url));
  fitSoon();
}

void HTMLView::fitSoon() {
  if (fitPending_) return;
  fitPending_ = true;
  QTimer::singleShot(0, this, &HTMLView::fitPictures);
}

// The page's width as if the vertical scroll bar showed, whether it does or not: fitted to the
// viewport's width instead, a page about as tall as the view would add the bar by fitting, shrink
// the pictures to the narrower viewport, lose the bar and start again, without end.
int HTMLView::pictureRoom() const {
  int room = maximumViewportSize().width();
  if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded) {
    room -= verticalScrollBar()->sizeHint().width();
    if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this))
      room -= style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, this);
  }
  return room;
}

void HTMLView::fitPictures() {
  fitPending_ = false;
  QTextDocument* doc = document();
  const qreal available =
      std::max<qreal>(16, pictureRoom() - 2 * doc->documentMargin() - 2 * kArticleBodyPadding);
  struct Change {
    int position;
    int length;
    QTextImageFormat format;
  };
  QList<Change> changes;
  forEachPicture([&](const QTextFragment& fragment, QTextImageFormat format) {
    const QUrl url(format.name());
    if (!format.hasProperty(kPageWidth)) {
      format.setProperty(kPageWidth,
                         format.hasProperty(QTextFormat::ImageWidth) ? format.width() : qreal(-1));
      format.setProperty(
          kPageHeight, format.hasProperty(QTextFormat::ImageHeight) ? format.height() : qreal(-1));
    }
    const std::optional<qreal> pageWidth = pageLength(format, kPageWidth);
    const std::optional<qreal> pageHeight = pageLength(format, kPageHeight);
    // Until it is ready a picture is the 1 × 1 placeholder, at the page's size when it gives one.
    const bool ready = images_->state(url) == ArticleImages::State::ready;
    if (!ready && !pageWidth && !pageHeight) return;
    const QSizeF size =
        fittedPictureSize(ready ? images_->picture(url).deviceIndependentSize() : QSizeF(1, 1),
                          pageWidth, pageHeight, available);
    if (format.hasProperty(QTextFormat::ImageWidth) &&
        format.hasProperty(QTextFormat::ImageHeight) && format.width() == size.width() &&
        format.height() == size.height()) {
      return;
    }
    format.setWidth(size.width());
    format.setHeight(size.height());
    changes.append({fragment.position(), fragment.length(), format});
  });
  if (changes.isEmpty()) return;
  for (const Change& change : std::as_const(changes)) {
    QTextCursor cursor(doc);
    cursor.setPosition(change.position);
    cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
    cursor.setCharFormat(change.format);
  }
  viewport()->update();
}

// Also the viewport's resizes come here, each time the vertical scroll bar comes or goes; the
// pictures' room does not change with them, and a fit changes nothing then.
void HTMLView::resizeEvent(QResizeEvent* event) {
  QTextBrowser::resizeEvent(event);
  if (event->oldSize().width() != event->size().width()) fitSoon();
}

void HTMLView::followLink(const QUrl& url) {
  switch (linkActionFor(url)) {
    case LinkAction::scroll:
      scrollToAnchor(url.fragment());
      break;
    case LinkAction::openOutside:
      if (linkOpener()) {
        linkOpener()(url);
      } else {
        QDesktopServices::openUrl(url);
      }
      break;
    case LinkAction::ignore:
      break;
  }
}

void HTMLView::setLinkOpener(LinkOpener opener) {
  linkOpener() = std::move(opener);
}

QVariant HTMLView::loadResource(int type, const QUrl& name) {
  // Every answer is non-null: a null one lets QTextDocument fetch the resource itself (local
  // files, and data: URLs through every image plugin, SVG included, which names files again).
  static const QImage blank = [] {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
  }();
  switch (type) {
    case QTextDocument::ImageResource: {
      const QPixmap picture = images_->picture(name);
      if (picture.isNull()) return blank;
      return picture;
    }
    case QTextDocument::StyleSheetResource:
      return QStringLiteral("");
    default:
      return QByteArray("");
  }
}

bool HTMLView::darkPalette() const {
  return palette().color(QPalette::Base).lightness() < 128;
}

void HTMLView::changeEvent(QEvent* event) {
  QTextBrowser::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && loaded_ && darkPalette() != dark_) load();
}

}  // namespace varnel::app::views

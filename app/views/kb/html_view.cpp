#include "views/kb/html_view.h"

#include <QDesktopServices>
#include <QEvent>
#include <QImage>
#include <QTextDocument>

#include "views/kb/html_data_image.h"
#include "views/kb/html_page.h"

namespace varnel::app::views {
namespace {

HTMLView::LinkOpener& linkOpener() {
  static HTMLView::LinkOpener opener;
  return opener;
}

}  // namespace

HTMLView::HTMLView(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setAccessibleName(QStringLiteral("Artikelinhalt"));
  connect(this, &QTextBrowser::anchorClicked, this, &HTMLView::followLink);
  dark_ = darkPalette();
}

void HTMLView::setFragment(const QString& html) {
  if (loaded_ && html == lastHtml_) return;
  lastHtml_ = html;
  loaded_ = true;
  load();
}

void HTMLView::load() {
  dark_ = darkPalette();
  ++loads_;
  setHtml(renderedPage(articlePage(lastHtml_), dark_));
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
      if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0) return blank;
      const QImage image = decodeDataImage(name);
      return image.isNull() ? blank : image;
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

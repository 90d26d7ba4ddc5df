// The article page: the fixed style template, the page text and how Qt is given it.
#pragma once

#include <QSizeF>
#include <QString>
#include <QUrl>
#include <optional>

namespace varnel::app::views {

// The style template every article body follows (522 characters, no trailing line feed).
const QString& articleStyleTemplate();
// The body to show for an article's content: the content itself, or the "Kein Inhalt." paragraph
// when there is none (an empty content stays empty).
QString articleBody(const std::optional<QString>& content);
// The template directly followed by `fragment`.
QString articlePage(const QString& fragment);

// `page` as Qt's rich text gets it. Qt's CSS knows no media queries (an @media rule with a
// feature makes it drop the whole style sheet), so the template's dark rules are applied in
// place (after the light ones, so they win) when `dark` and left out otherwise; a <body> tag
// follows the template, since Qt styles only a written body. Inline code takes `fixedFamily`
// (the system's fixed-pitch font) first, since the template names none this system has. <link>
// tags are removed: Qt drops everything after one that is not self-closed, and their resources
// are never loaded. Pure.
QString renderedPage(const QString& page, bool dark, const QString& fixedFamily = {});

// The template's body padding, which Qt does not apply; pictures keep clear of it.
inline constexpr int kArticleBodyPadding = 4;

// The size a picture of `natural` size is shown at: as the page's width and height attributes
// say (one of them alone keeps the proportions), and never wider than `available`, which
// scales it down in proportion. Pure.
QSizeF fittedPictureSize(const QSizeF& natural, std::optional<qreal> width,
                         std::optional<qreal> height, qreal available);

// What a clicked link does: scroll to an anchor of the page, go to the desktop (http and https
// with a host, mailto), or nothing (file:, javascript:, relative paths, anything else). Pure.
enum class LinkAction { scroll, openOutside, ignore };
LinkAction linkActionFor(const QUrl& url);

}  // namespace varnel::app::views

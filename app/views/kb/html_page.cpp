/*
 * Builds an article's HTML page and adapts it for display by Qt. articlePage puts the style
 * template in front of the fragment, and renderedPage recognises a page by exactly that prefix
 * before rewriting its styles; other pages only lose their link tags. The remaining functions
 * settle picture sizes and what a clicked link does.
 */
#include "views/kb/html_page.h"

#include <QRegularExpression>

namespace varnel::app::views {
namespace {

// Kept apart from the template so that renderedPage can find this exact text in it and swap it
// out.
const QString& darkRule() {
  static const QString rule = QStringLiteral(
      "@media (prefers-color-scheme: dark){body{color:#fff}a{color:#0a84ff}"
      "code{background:rgba(255,255,255,0.10)}}");
  return rule;
}

const QString& darkRuleInner() {
  // Strips the media query's own braces, leaving the plain rules from "body{" to the last inner
  // "}".
  static const QString inner = darkRule().mid(darkRule().indexOf(u'{') + 1).chopped(1);
  return inner;
}

}  // namespace

const QString& articleStyleTemplate() {
  static const QString text =
      QStringLiteral(
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
          "<style>\n"
          "  body{font-family:-apple-system,system-ui;font-size:15px;"
          "line-height:1.45;padding:4px;margin:0;color:#000}\n"
          "  img{max-width:100%;height:auto}\n"
          "  pre{white-space:pre-wrap;word-wrap:break-word}\n"
          "  a{color:#0a84ff}\n"
          "  code{font-family:ui-monospace,SFMono-Regular,Menlo;"
          "background:rgba(0,0,0,0.06);padding:1px 4px;border-radius:4px}\n  ") +
      darkRule() + QStringLiteral("\n</style>");
  return text;
}

QString articleBody(const std::optional<QString>& content) {
  // Only absent content gets the placeholder; an empty string stays empty.
  return content ? *content : QStringLiteral("<p><i>Kein Inhalt.</i></p>");
}

QString articlePage(const QString& fragment) {
  return articleStyleTemplate() + fragment;
}

QString renderedPage(const QString& page, bool dark, const QString& fixedFamily) {
  // Opening and closing link tags; quoted attribute values may hold '>'.
  static const QRegularExpression linkTag(
      QStringLiteral(R"(<\s*/?\s*link\b(?:[^>"']|"[^"]*"|'[^']*')*>)"),
      QRegularExpression::CaseInsensitiveOption);
  QString out = page;
  if (out.startsWith(articleStyleTemplate())) {
    // Qt applies body rules only to a written <body>, not to the one it implies.
    out.insert(articleStyleTemplate().size(), QStringLiteral("<body>"));
    // The position still holds after the insertion above, which lies behind the template. In dark
    // mode the bare rules follow the light ones and override them, being equally specific.
    const qsizetype media = articleStyleTemplate().lastIndexOf(darkRule());
    out.replace(media, darkRule().size(), dark ? darkRuleInner() : QString());
    if (!fixedFamily.isEmpty()) {
      static const QString codeFont = QStringLiteral("code{font-family:");
      QString family = fixedFamily;
      // These characters could end the quoted name or the rule it is put into.
      family.remove(u'\'').remove(u'"').remove(u';').remove(u'}');
      // Goes in front of the template's own families, so it is preferred to them.
      out.insert(out.indexOf(codeFont) + codeFont.size(), QStringLiteral("'%1',").arg(family));
    }
  }
  out.remove(linkTag);
  return out;
}

QSizeF fittedPictureSize(const QSizeF& natural, std::optional<qreal> width,
                         std::optional<qreal> height, qreal available) {
  QSizeF size = natural;
  // With both given, the natural proportions are ignored.
  if (width && height) {
    size = QSizeF(*width, *height);
  } else if (width && natural.width() > 0) {
    // A natural 400 × 200 with width 100 becomes 100 × 50.
    size = QSizeF(*width, natural.height() * *width / natural.width());
  } else if (height && natural.height() > 0) {
    size = QSizeF(natural.width() * *height / natural.height(), *height);
  }
  // Also limits explicitly given sizes: 800 × 400 with 600 available becomes 600 × 300.
  if (size.width() > available && size.width() > 0) {
    size = QSizeF(available, size.height() * available / size.width());
  }
  return size;
}

LinkAction linkActionFor(const QUrl& url) {
  if (!url.isValid()) return LinkAction::ignore;
  const QString scheme = url.scheme().toLower();
  // Only a bare fragment such as "#top" scrolls; "page#top" has a path and ends up ignored.
  if (scheme.isEmpty() && url.host().isEmpty() && url.path().isEmpty() && url.hasFragment()) {
    return LinkAction::scroll;
  }
  if ((scheme == u"http" || scheme == u"https") && !url.host().isEmpty()) {
    return LinkAction::openOutside;
  }
  // A mailto address sits in the path, so there is no host to check.
  if (scheme == u"mailto" && !url.path().isEmpty()) return LinkAction::openOutside;
  return LinkAction::ignore;
}

}  // namespace varnel::app::views

/*
 * Prepares text for Qt widgets that would read '&' as a shortcut marker or guess markup in a tool
 * tip.
 */
#include "views/common/mnemonic.h"

#include <QWidget>

namespace varnel::app::views {

QString escapeMnemonic(const QString& text) {
  QString escaped = text;
  escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
  return escaped;
}

QString withoutMnemonics(const QString& text) {
  QString plain;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      plain += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == u'&') {
      plain += u'&';
      // Skips the pair's second '&', which would otherwise be judged again: "A && B&C" gives "A &
      // BC".
      ++i;
    }
  }
  return plain;
}

QString plainToolTip(const QString& text) {
  // Wrapping an empty text would give a non-empty tool tip, so Qt would no longer treat it as
  // none.
  if (text.isEmpty()) return text;
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}

void setHelpText(QWidget* widget, const QString& text) {
  widget->setToolTip(plainToolTip(text));
  widget->setAccessibleDescription(text);
}

}  // namespace varnel::app::views

// Text layout helpers.
#include "views/common/text_layout.h"

#include <QTextLine>
#include <QTextOption>
#include <algorithm>

namespace varnel::app::views {

QString layoutText(const QString& text) {
  QString out = text;
  // The pair goes first: were the lone CR replaced before it, "a\r\nb" would end up with two
  // separators and an empty line between.
  out.replace(QLatin1String("\r\n"), QStringLiteral("\n"));
  out.replace(u'\r', u'\n');
  out.replace(u'\n', QChar::LineSeparator);
  return out;
}

QSizeF wrapLayout(QTextLayout& layout, qreal width, Qt::LayoutDirection direction) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(direction);
  layout.setTextOption(option);
  qreal height = 0;
  qreal widest = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width must be set before the height and natural width are read, since setting it is what
    // fills the line with text.
    line.setLineWidth(width);
    line.setPosition(QPointF(0, height));
    height += line.height();
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout.endLayout();
  return {widest, height};
}

}  // namespace varnel::app::views

/*
 * Lays out a symbol and a fixed line of text, centred, and paints the strip's colour behind them;
 * it holds no network state, so its owner has to show and hide it.
 */
#include "views/shell/offline_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "views/common/colors.h"
#include "views/common/symbols.h"
#include "views/common/text_styles.h"

namespace varnel::app::views {

QString OfflineBanner::text() {
  return QStringLiteral("Offline — Aktionen werden gleich erneut versucht.");
}

OfflineBanner::OfflineBanner(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(6);
  auto* symbol = new QLabel(this);
  auto* label = new QLabel(text(), this);
  label->setTextFormat(Qt::PlainText);
  applyTextStyle(label, TextStyle::callout);
  QPalette white = label->palette();
  white.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(white);
  // Measured after applyTextStyle, so the symbol is as high as a line of the styled text.
  const int size = label->fontMetrics().height();
  symbol->setPixmap(
      symbolPixmap(QStringLiteral("wifi.slash"), size, Qt::white, devicePixelRatioF()));
  layout->addStretch(1);
  layout->addWidget(symbol);
  layout->addWidget(label);
  layout->addStretch(1);
  setAccessibleName(text());
  // The fixed height keeps the strip at its size hint when the window grows.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void OfflineBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colors::orange());
}

}  // namespace varnel::app::views

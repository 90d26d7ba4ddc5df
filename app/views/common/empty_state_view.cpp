/*
 * Stacks a symbol, a title and a wrapping description in the middle of a pane. setTexts() fills
 * the labels and gives assistive tools the same words. paintSymbol() colours the symbol and the
 * description, once on construction and again whenever the palette changes.
 */
#include "views/common/empty_state_view.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "views/common/colors.h"
#include "views/common/symbols.h"
#include "views/common/text_styles.h"

namespace varnel::app::views {

EmptyStateView::EmptyStateView(const QString& symbol, const QString& title,
                               const QString& description, QWidget* parent)
    : QWidget(parent),
      symbol_(symbol),
      icon_(new QLabel(this)),
      title_(new QLabel(this)),
      description_(new QLabel(this)) {
  auto* layout = new QVBoxLayout(this);
  // This stretch and the equal one after the labels share the spare height, which centres the
  // group.
  layout->addStretch(1);
  for (QLabel* label : {icon_, title_, description_}) {
    label->setAlignment(Qt::AlignHCenter);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
  }
  layout->addStretch(1);
  layout->setSpacing(8);
  applyTextStyle(title_, TextStyle::title);
  description_->setWordWrap(true);
  setTexts(title, description);
  paintSymbol();
}

void EmptyStateView::setTexts(const QString& title, const QString& description) {
  title_->setText(title);
  description_->setText(description);
  // Hidden rather than left blank, so the layout reserves neither a line nor spacing for it.
  description_->setVisible(!description.isEmpty());
  setAccessibleName(title);
  setAccessibleDescription(description);
}

QString EmptyStateView::title() const {
  return title_->text();
}

QString EmptyStateView::description() const {
  return description_->text();
}

void EmptyStateView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The pixmap and the description's palette hold a colour computed earlier, so neither would
  // follow a new palette by itself.
  if (event->type() == QEvent::PaletteChange) paintSymbol();
}

void EmptyStateView::paintSymbol() {
  const QColor secondary = colors::secondary(palette());
  icon_->setPixmap(symbolPixmap(symbol_, 44, secondary, devicePixelRatioF()));
  QPalette text = description_->palette();
  text.setColor(QPalette::WindowText, secondary);
  // Changes the label's palette, not this widget's, so it does not set off changeEvent() here
  // again.
  description_->setPalette(text);
}

}  // namespace varnel::app::views

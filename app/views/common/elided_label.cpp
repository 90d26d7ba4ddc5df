#include "views/common/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>

#include "views/common/mnemonic.h"

namespace varnel::app::views {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text) {
  full_ = text;
  setAccessibleName(text);
  updateGeometry();
  elide();
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  const QMargins margins = contentsMargins();
  return {metrics.horizontalAdvance(full_) + 2 * margin() + margins.left() + margins.right() + 1,
          QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    updateGeometry();
    elide();
  }
}

// Shown on request rather than kept as the widget's tool tip: assistive tools would read a
// stored tool tip's markup as the description, and the name already holds the whole text.
bool ElidedLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    if (full_.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), plainToolTip(full_), this);
    }
    return true;
  }
  return QLabel::event(event);
}

void ElidedLabel::elide() {
  const QString shown =
      fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, contentsRect().width()));
  if (shown != text()) QLabel::setText(shown);
}

}  // namespace varnel::app::views

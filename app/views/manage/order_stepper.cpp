// Order stepper.
#include "views/manage/order_stepper.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

#include "views/manage/manage_rules.h"

namespace varnel::app::views {

OrderStepper::OrderStepper(QWidget* parent)
    : QWidget(parent),
      label_(new QLabel(this)),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Reihenfolge"));
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  up_->setAccessibleName(QStringLiteral("Reihenfolge erhöhen"));
  down_->setAccessibleName(QStringLiteral("Reihenfolge verringern"));
  up_->setToolTip(up_->accessibleName());
  down_->setToolTip(down_->accessibleName());
  // The widget itself takes the focus and the arrow keys; the buttons are for the pointer.
  up_->setFocusPolicy(Qt::NoFocus);
  down_->setFocusPolicy(Qt::NoFocus);
  // Holding a button down repeats `clicked`, so the value keeps stepping until showValue()
  // disables that button at its limit.
  up_->setAutoRepeat(true);
  down_->setAutoRepeat(true);
  connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label_);
  layout->addWidget(up_);
  layout->addWidget(down_);
  layout->addStretch();
  showValue();
}

// Takes the value without clamping and refreshes the label and both buttons, so a loaded 1200 is
// shown as it is, with the up button disabled.
void OrderStepper::setValue(int64_t value) {
  value_ = value;
  showValue();
}

// The range rule lives in stepOrder(); an up step at 999 gets 999 back and changes nothing.
void OrderStepper::step(int direction) {
  setValue(stepOrder(value_, direction));
}

// The arrow keys end here, even when no step is possible. Other keys go to QWidget, which ignores
// them so that the parent can handle them.
void OrderStepper::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up) return step(+1);
  if (event->key() == Qt::Key_Down) return step(-1);
  QWidget::keyPressEvent(event);
}

void OrderStepper::showValue() {
  label_->setText(orderText(value_));
  up_->setEnabled(canStepOrder(value_, +1));
  down_->setEnabled(canStepOrder(value_, -1));
}

}  // namespace varnel::app::views

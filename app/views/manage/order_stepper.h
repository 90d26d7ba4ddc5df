// The department order: "Reihenfolge: N" with up and down arrows, stepping into 0–999.
#pragma once

#include <QWidget>
#include <cstdint>

class QLabel;
class QToolButton;

namespace varnel::app::views {

// Holds any 64-bit value; a value outside 0–999 (as loaded) stays unchanged until stepped, and
// a step brings it into the range. Up and Down keys step while it has focus. Main thread.
class OrderStepper final : public QWidget {
  Q_OBJECT

 public:
  explicit OrderStepper(QWidget* parent = nullptr);

  int64_t value() const { return value_; }
  void setValue(int64_t value);
  void step(int direction);
  QLabel* label() const { return label_; }
  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void showValue();

  int64_t value_ = 0;
  QLabel* label_;
  QToolButton* up_;
  QToolButton* down_;
};

}  // namespace varnel::app::views

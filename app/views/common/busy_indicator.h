// An indeterminate spinner that animates only while it is on screen.
#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QWidget>

namespace varnel::app::views {

// The timer runs between show and hide only, so a hidden indicator costs nothing. Main thread.
class BusyIndicator final : public QWidget {
  Q_OBJECT

 public:
  explicit BusyIndicator(QWidget* parent = nullptr, int diameter = 20);

  bool isAnimating() const { return timer_.isActive(); }
  // The spinner's colour; the palette's text colour when invalid.
  void setColor(const QColor& color);
  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int diameter_;
  int step_ = 0;
  QColor color_;
  QBasicTimer timer_;
};

}  // namespace varnel::app::views

// The orange strip above the main view while the network is gone.
#pragma once

#include <QWidget>

namespace varnel::app::views {

// Symbol "wifi.slash" and the fixed text, white on orange, spanning the window. Main thread.
class OfflineBanner final : public QWidget {
  Q_OBJECT

 public:
  explicit OfflineBanner(QWidget* parent = nullptr);
  static QString text();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace varnel::app::views

// The splash card: application icon, title, a status line and a running bar on a brand tint.
#pragma once

#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace varnel::app::views {

// A frameless splash-screen window of 440×340 shown without taking the focus and never kept
// above other windows, its corners cut round by a mask (no compositor needed). Its content fades
// in once shown. Main thread.
class SplashView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 440;
  static constexpr int kHeight = 340;
  static constexpr int kCornerRadius = 16;

  explicit SplashView(const QString& subtitle, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* content_;
  QGraphicsOpacityEffect* fade_;
  bool appeared_ = false;
};

}  // namespace varnel::app::views

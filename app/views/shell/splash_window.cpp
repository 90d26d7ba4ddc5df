/*
 * Swaps the program's visible windows for a splash and back. show puts up the panel and queues
 * hideOthers; that and holdBack fill one list of windows, which dismiss shows again and empties.
 * The panel pointer being set is what marks the splash as up, and these steps check it first.
 */
#include "views/shell/splash_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "views/shell/splash_view.h"

namespace varnel::app::views {

// A 440×340 window in a 1920×1080 area at (0, 0) lands at (740, 370).
QPoint centeredOrigin(const QRect& area, const QSize& size) {
  return area.topLeft() +
         QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
}

SplashWindow::~SplashWindow() {
  delete panel_.data();
}

void SplashWindow::show() {
  if (panel_) return;
  panel_ = new SplashView(QStringLiteral("Verbinden …"));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    panel_->move(centeredOrigin(screen->availableGeometry(), panel_->size()));
  }
  panel_->show();
  QTimer::singleShot(0, this, &SplashWindow::hideOthers);
}

void SplashWindow::hideOthers() {
  // A dismiss in the same turn may have closed the splash already; windows hidden now would stay
  // hidden.
  if (!panel_) return;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == panel_ || !window->isVisible() || window->isMinimized()) continue;
    if (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip) continue;
    window->hide();
    hidden_.append(window);
  }
}

void SplashWindow::holdBack(QWidget* window) {
  if (!panel_) {
    window->show();
    return;
  }
  if (!hidden_.contains(window)) hidden_.append(window);
}

void SplashWindow::dismiss() {
  if (!panel_) return;
  // Windows first: closing the splash while they are hidden would end the program.
  QWidget* last = nullptr;
  for (const QPointer<QWidget>& window : std::as_const(hidden_)) {
    if (!window) continue;
    window->show();
    window->raise();
    window->activateWindow();
    last = window;
  }
  hidden_.clear();
  SplashView* panel = panel_;
  // Cleared before the panel hides, so panel() is null for code that runs while it goes.
  panel_ = nullptr;
  panel->hide();
  panel->deleteLater();
  if (last) last->activateWindow();
}

QList<QWidget*> SplashWindow::hiddenWindows() const {
  QList<QWidget*> windows;
  for (const auto& window : hidden_) {
    if (window) windows.append(window);
  }
  return windows;
}

}  // namespace varnel::app::views

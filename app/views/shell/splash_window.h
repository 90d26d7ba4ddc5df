// Shows the splash while a stored account is restored, with the program's other windows kept
// out of sight until it goes.
#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include "views/shell/splash_view.h"

namespace varnel::app::views {

// Where a window of `size` sits centred in `area`: an odd pixel left over goes right and down.
QPoint centeredOrigin(const QRect& area, const QSize& size);

// Two states: no splash, or a splash shown (`panel()` set). Main thread.
class SplashWindow final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~SplashWindow() override;

  // Shows a new splash centred on the screen unless one is shown. One event-loop turn later,
  // while the splash is still up, every other visible top-level window that is not minimised is
  // hidden and remembered (a minimised one stays as it is: hiding it would show it again later).
  void show();
  // Keeps `window`, not shown yet, out of sight while the splash is up, as if the splash had
  // hidden it: `dismiss` shows it. Without a splash it shows the window at once.
  void holdBack(QWidget* window);
  // Brings the hidden windows back in the order they were hidden (the last one active), then
  // closes the splash. Without a splash it does nothing: activating would un-minimise a window
  // of a minimised start.
  void dismiss();

  SplashView* panel() const { return panel_; }
  QList<QWidget*> hiddenWindows() const;

 private:
  void hideOthers();

  QPointer<SplashView> panel_;
  QList<QPointer<QWidget>> hidden_;
};

}  // namespace varnel::app::views

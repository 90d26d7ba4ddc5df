// Work the program's start leaves until its first window has painted.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace varnel::app::program {

// Runs `task` once, on the main thread, after the first window of the application has handled
// its first exposure (and so painted), or after `bound` when no window paints by then (a
// minimised start). Made on the main thread after the QApplication; destroyed first, it runs
// nothing.
class AfterFirstPaint final : public QObject {
 public:
  AfterFirstPaint(std::function<void()> task, std::chrono::milliseconds bound);
  ~AfterFirstPaint() override;
  AfterFirstPaint(const AfterFirstPaint&) = delete;
  AfterFirstPaint& operator=(const AfterFirstPaint&) = delete;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  void run();

  std::function<void()> task_;
  QTimer bound_;
};

}  // namespace varnel::app::program

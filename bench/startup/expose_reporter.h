// Start-up probes: the moment the process entered main and the moment its first window was
// painted, on CLOCK_MONOTONIC so the driver can subtract the moment it launched the process.
#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QWindow>
#include <cstdio>
#include <ctime>

// CLOCK_MONOTONIC in milliseconds: comparable across the driver and its probes.
inline double monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// CPU time of the calling thread in milliseconds.
inline double threadCpuMs() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return double(used.tv_sec) * 1000.0 + double(used.tv_nsec) / 1e6;
}

// Prints "main <ms>"; the first line of a probe's main().
inline void reportMain() {
  std::printf("main %.3f\n", monotonicMs());
  std::fflush(stdout);
}

// Prints "painted <ms> <main-thread CPU ms> <kind>" for the first paint of each window, once it
// has handled its exposure, which paints it and flushes it to the window system; <kind> is
// "splash" for a splash-screen window, else "window". Installed on the main thread.
class ExposeReporter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Expose) return QObject::eventFilter(object, event);
    auto* window = qobject_cast<QWindow*>(object);
    if (window == nullptr || !window->isExposed() || painted_.contains(window)) {
      return QObject::eventFilter(object, event);
    }
    painted_.append(window);
    static_cast<QObject*>(window)->event(event);  // the paint
    std::printf("painted %.3f %.3f %s\n", monotonicMs(), threadCpuMs(),
                window->type() == Qt::SplashScreen ? "splash" : "window");
    std::fflush(stdout);
    return true;  // handled above
  }

 private:
  QList<QWindow*> painted_;
};

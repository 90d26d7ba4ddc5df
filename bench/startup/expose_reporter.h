// Prints "exposed" on stdout when the process's first window is exposed (start-up probes).
#pragma once

#include <QEvent>
#include <QObject>
#include <QWindow>
#include <cstdio>
#include <ctime>

// CLOCK_MONOTONIC in milliseconds: comparable across the driver and its probes.
inline long long monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

class ExposeReporter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (!reported_ && event->type() == QEvent::Expose) {
      auto* window = qobject_cast<QWindow*>(object);
      if (window && window->isExposed()) {
        reported_ = true;
        std::printf("exposed %lld %s\n", monotonicMs(), window->title().toUtf8().constData());
        std::fflush(stdout);
      }
    }
    return QObject::eventFilter(object, event);
  }

 private:
  bool reported_ = false;
};

/*
 * Holds a task back until a window is exposed or a timer runs out. An event filter on the whole
 * application and a single-shot timer both lead to run(). That disarms the two and takes the task
 * out, so it runs at most once.
 */
#include "program/after_first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>
#include <utility>

namespace varnel::app::program {

AfterFirstPaint::AfterFirstPaint(std::function<void()> task, std::chrono::milliseconds bound)
    : task_(std::move(task)) {
  bound_.setSingleShot(true);
  connect(&bound_, &QTimer::timeout, this, &AfterFirstPaint::run);
  bound_.start(bound);
  QCoreApplication::instance()->installEventFilter(this);
}

AfterFirstPaint::~AfterFirstPaint() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool AfterFirstPaint::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::Expose && task_) {
    // An expose event also arrives when a window becomes hidden, hence the isExposed() check.
    auto* window = qobject_cast<QWindow*>(object);
    // Queued: the window paints in its handling of this event, which comes first.
    if (window != nullptr && window->isExposed()) {
      QMetaObject::invokeMethod(this, &AfterFirstPaint::run, Qt::QueuedConnection);
    }
  }
  return QObject::eventFilter(object, event);
}

void AfterFirstPaint::run() {
  bound_.stop();
  QCoreApplication::instance()->removeEventFilter(this);
  // Emptied before the call: a second queued run finds no task.
  if (auto task = std::exchange(task_, {})) task();
}

}  // namespace varnel::app::program

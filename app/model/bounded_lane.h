// BoundedLane: calls of one kind, for every asker in the program, a few at a time on a pool of
// their own.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "model/bg_call.h"

namespace varnel::app::model {

// A pool for a lane `width` wide: that many threads at most.
std::unique_ptr<QThreadPool> makeLanePool(int width, QObject* parent = nullptr);

// At most `width` calls run at once on `pool`, which nothing else uses: however long they take,
// no other work waits for them. The rest wait, oldest first. A waiting call whose context is gone
// never starts. A running call cannot be interrupted: it keeps its place until it ends, and its
// outcome is dropped when its context went meanwhile. The pool must outlive the calls started
// here. Main thread.
class BoundedLane final : public QObject {
 public:
  BoundedLane(QThreadPool& pool, int width, QObject* parent = nullptr);

  // Runs `work` (as bgCall does) once a place is free, unless `context` is gone by then;
  // `done(Outcome<T>)` then runs on the main thread while `context` lives.
  template <typename Work, typename DoneFn>
  void post(QObject* context, Work work, DoneFn done) {
    if (context == nullptr) return;
    QPointer<QObject> guard(context);
    waiting_.push_back(
        {context, guard, [this, guard, work = std::move(work), done = std::move(done)]() mutable {
           bgCall(pool_, this, std::move(work),
                  [this, guard, done = std::move(done)](auto outcome) mutable {
                    --running_;
                    startWaiting();
                    if (!guard.isNull()) done(std::move(outcome));
                  });
         }});
    connect(context, &QObject::destroyed, this, &BoundedLane::forget, Qt::UniqueConnection);
    startWaiting();
  }

  // Calls running now, those of gone contexts included.
  int running() const { return running_; }
  // Calls waiting for a place.
  int waiting() const { return int(waiting_.size()); }

 private:
  struct Waiting {
    const QObject* context;  // compared only
    QPointer<QObject> guard;
    std::function<void()> start;
  };
  void startWaiting();
  // Drops the waiting calls of `context`, which is being destroyed.
  void forget(QObject* context);

  QThreadPool& pool_;
  const int width_;
  int running_ = 0;
  std::deque<Waiting> waiting_;
};

}  // namespace varnel::app::model

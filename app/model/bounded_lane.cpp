/*
 * Starts queued calls from the front while fewer than width_ run. The end of a call lowers
 * running_ and calls startWaiting() again, which hands its place on.
 */
#include "model/bounded_lane.h"

#include <algorithm>

#include "common/main_thread.h"

namespace varnel::app::model {

std::unique_ptr<QThreadPool> makeLanePool(int width, QObject* parent) {
  auto pool = std::make_unique<QThreadPool>(parent);
  pool->setMaxThreadCount(std::max(1, width));
  return pool;
}

// A width of 0 or less becomes 1, as in makeLanePool; otherwise the loop in startWaiting() could
// not start anything.
BoundedLane::BoundedLane(QThreadPool& pool, int width, QObject* parent)
    : QObject(parent), pool_(pool), width_(std::max(1, width)) {}

void BoundedLane::startWaiting() {
  VARNEL_ASSERT_MAIN_THREAD();
  while (running_ < width_ && !waiting_.empty()) {
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    if (next.guard.isNull()) continue;
    ++running_;
    next.start();
  }
}

void BoundedLane::forget(QObject* context) {
  VARNEL_ASSERT_MAIN_THREAD();
  // While `context` is destroyed its guards may not read null yet.
  std::erase_if(waiting_, [context](const Waiting& waiting) {
    return waiting.context == context || waiting.guard.isNull();
  });
}

}  // namespace varnel::app::model

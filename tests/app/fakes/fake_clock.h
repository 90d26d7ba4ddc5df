// A monotonic clock and timer source on fake time: nothing happens until the test advances it.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "model/clock.h"

namespace varnel::testing {

class FakeClock final : public app::model::MonotonicClock, public app::model::TimerSource {
 public:
  using Millis = app::model::Millis;

  Millis now() const override { return now_; }

  app::model::TimerHandle schedule(Millis delay, QObject* context,
                                   std::function<void()> callback) override {
    auto cancelled = std::make_shared<bool>(false);
    timers_.push_back({now_ + std::max(Millis(0), delay), nextOrder_++, QPointer<QObject>(context),
                       cancelled, std::move(callback)});
    return app::model::TimerHandle(cancelled);
  }

  // Moves time forward by `step`, firing every timer that falls due on the way, in due order,
  // each with the clock standing at its due time. Main thread.
  void advance(Millis step) { advanceTo(now_ + step); }
  void advanceTo(Millis target) {
    for (;;) {
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->due > target) continue;
        if (next == timers_.end() || it->due < next->due ||
            (it->due == next->due && it->order < next->order)) {
          next = it;
        }
      }
      if (next == timers_.end()) break;
      Timer timer = std::move(*next);
      timers_.erase(next);
      now_ = std::max(now_, timer.due);
      if (!*timer.cancelled && !timer.context.isNull()) timer.callback();
    }
    now_ = std::max(now_, target);
  }
  // Timers waiting (cancelled ones included until their time passes).
  int pending() const {
    int count = 0;
    for (const auto& timer : timers_) count += *timer.cancelled ? 0 : 1;
    return count;
  }

 private:
  struct Timer {
    Millis due;
    long order;
    QPointer<QObject> context;
    std::shared_ptr<bool> cancelled;
    std::function<void()> callback;
  };
  Millis now_{1000000};
  long nextOrder_ = 0;
  std::vector<Timer> timers_;
};

}  // namespace varnel::testing

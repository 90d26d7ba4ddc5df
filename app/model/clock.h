// The monotonic clock and the timers of the session model, injectable so tests run on fake time.
#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

namespace varnel::app::model {

using Millis = std::chrono::milliseconds;

// A monotonic time since an arbitrary start; never goes back. Any thread.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual Millis now() const = 0;
};

// Cancels one scheduled callback; dropping the handle does not cancel it.
class TimerHandle {
 public:
  explicit TimerHandle(std::shared_ptr<bool> cancelled = std::make_shared<bool>(false))
      : cancelled_(std::move(cancelled)) {}
  void cancel() { *cancelled_ = true; }
  bool cancelled() const { return *cancelled_; }

 private:
  std::shared_ptr<bool> cancelled_;
};

// Runs callbacks on the main thread after a delay. Main thread only.
class TimerSource {
 public:
  virtual ~TimerSource() = default;
  // Runs `callback` once after `delay` unless cancelled or `context` was destroyed first.
  virtual TimerHandle schedule(Millis delay, QObject* context, std::function<void()> callback) = 0;
};

// The real clock: std::chrono::steady_clock.
class SteadyClock final : public MonotonicClock {
 public:
  Millis now() const override;
};

// The real timers: QTimer single shots.
class QtTimerSource final : public TimerSource {
 public:
  TimerHandle schedule(Millis delay, QObject* context, std::function<void()> callback) override;
};

}  // namespace varnel::app::model

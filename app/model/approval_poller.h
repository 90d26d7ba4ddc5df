// The phone-approval poller: repeats a sign-in attempt on the main thread's timer until the phone
// approves, the attempt is refused or the approval's deadline passes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "bindings/records.h"
#include "model/clock.h"
#include "model/outcome.h"

namespace varnel::app::model {

// When a poller gives up: arrival + `expiresIn` seconds + 10 seconds. Pure.
Millis approvalDeadline(Millis arrivedAt, uint32_t expiresInSeconds);

// Whether a failed poll keeps the poller going: a pending approval or a network failure. Pure.
bool keepsPolling(const CallError& error);

// A loop on the main thread: check (cancelled? past the deadline?), wait one interval on the
// timer source, run `attempt` once on the pool, and on its answer either finish or check again.
// It holds no pool thread while it waits. Its hooks run on the main thread, only while `context`
// lives and the poller is not cancelled; a call already running when it is cancelled completes
// and its answer is dropped.
class ApprovalPoller : public std::enable_shared_from_this<ApprovalPoller> {
 public:
  struct Setup {
    MonotonicClock* clock = nullptr;
    TimerSource* timers = nullptr;
    QThreadPool* pool = nullptr;
    // Timers and answers are dropped once it is destroyed.
    QObject* context = nullptr;
    Millis interval{0};
    Millis deadline{0};
    // The blocking sign-in call; pool thread. Throws on failure.
    std::function<bindings::FfiAuth()> attempt;
    std::function<void(const bindings::FfiAuth& auth)> approved;
    std::function<void()> expired;
    std::function<void(const CallError& error)> failed;
    // Set (from the main thread) to stop the poller; checked at every step.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  };

  // Makes the first check at once. Main thread. The poller keeps itself alive until it ends.
  static void start(Setup setup);

 private:
  explicit ApprovalPoller(Setup setup) : setup_(std::move(setup)) {}
  bool stopped() const { return setup_.cancelled->load() || context_.isNull(); }
  void check();
  void poll();
  void answered(Outcome<bindings::FfiAuth> outcome);

  Setup setup_;
  QPointer<QObject> context_;
};

}  // namespace varnel::app::model

/*
 * Runs the polling cycle: start() creates the poller, check() tests the deadline and arms the
 * timer, poll() sends the attempt to the pool, and answered() ends the cycle or returns to
 * check(). Each pending callback holds a shared pointer to the poller, so it is freed once a step
 * schedules nothing more.
 */
#include "model/approval_poller.h"

#include "bindings/errors.h"
#include "common/main_thread.h"
#include "model/bg_call.h"

namespace varnel::app::model {

namespace {

constexpr Millis kDeadlineGrace{10000};

}  // namespace

Millis approvalDeadline(Millis arrivedAt, uint32_t expiresInSeconds) {
  // An arrival at 5000 ms with 120 seconds to expiry gives 5000 + 120000 + 10000 = 135000 ms.
  return arrivedAt + std::chrono::seconds(expiresInSeconds) + kDeadlineGrace;
}

bool keepsPolling(const CallError& error) {
  const bindings::FfiApiError* api = apiError(error);
  if (api == nullptr) return false;
  if (api->kind() == bindings::FfiApiError::Kind::Network) return true;
  return api->state() && api->state()->kind() == bindings::FfiTwoFactorState::Kind::approvalPending;
}

void ApprovalPoller::start(Setup setup) {
  std::shared_ptr<ApprovalPoller> poller(new ApprovalPoller(std::move(setup)));
  // Must precede check(): stopped() takes a null context_ for a destroyed context and would end
  // the poller at once.
  poller->context_ = poller->setup_.context;
  poller->check();
}

void ApprovalPoller::check() {
  VARNEL_ASSERT_MAIN_THREAD();
  if (stopped()) return;
  // Tested before the wait, so with a deadline of 135000 and an interval of 2000, a check at
  // 134000 still leads to an attempt at about 136000.
  if (setup_.clock->now() >= setup_.deadline) {
    if (setup_.expired) setup_.expired();
    return;
  }
  setup_.timers->schedule(setup_.interval, context_.data(),
                          [self = shared_from_this()] { self->poll(); });
}

// The call itself runs on the pool.
void ApprovalPoller::poll() {
  VARNEL_ASSERT_MAIN_THREAD();
  if (stopped()) return;
  bgCall(*setup_.pool, context_.data(), setup_.attempt,
         [self = shared_from_this()](Outcome<bindings::FfiAuth> outcome) {
           self->answered(std::move(outcome));
         });
}

// The cancellation is tested again here, so an answer that was on its way when the
// poller was stopped changes nothing.
void ApprovalPoller::answered(Outcome<bindings::FfiAuth> outcome) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (stopped()) return;
  if (outcome.ok()) {
    if (setup_.approved) setup_.approved(outcome.value());
  } else if (keepsPolling(outcome.error())) {
    check();
  } else if (setup_.failed) {
    setup_.failed(outcome.error());
  }
}

}  // namespace varnel::app::model

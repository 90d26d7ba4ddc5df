// CoalescingGate: the calls of one kind of read per key (an account), at most one in flight and
// at most one waiting to follow it, spaced out under load. Main thread.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <algorithm>
#include <functional>
#include <utility>

#include "model/clock.h"

namespace varnel::app::model {

// Every request made before a key's call is launched is served by that call; every request made
// while it is in flight, by the one call that follows it: any number of requests in between
// cost one more call. A call is launched no sooner than `spacing` after the key's previous one,
// unless an urgent request (the agent waits for it) is among its waiters: a stream of events
// costs at most one call per spacing. The owner requests, then starts what its requests made
// due (after all requests made together, so that they share one call); the gate launches each
// call through `launch` once its spacing has passed, and the owner reports its end.
template <typename Waiter>
class CoalescingGate {
 public:
  using Launch = std::function<void(const QString& key)>;

  // Timers run only while `context` lives.
  CoalescingGate(Millis spacing, const MonotonicClock& clock, TimerSource& timers, QObject* context,
                 Launch launch)
      : spacing_(spacing),
        clock_(&clock),
        timers_(&timers),
        context_(context),
        launch_(std::move(launch)) {}
  // Its timers hold it.
  CoalescingGate(const CoalescingGate&) = delete;
  CoalescingGate& operator=(const CoalescingGate&) = delete;

  // Queues `waiter` for the next call of `key`. True when the owner must start the key: the call
  // is new, or an urgent request joined a call not launched yet.
  [[nodiscard]] bool request(const QString& key, Waiter waiter, bool urgent = false) {
    const auto it = slots_.find(key);
    if (it == slots_.end()) {
      Slot slot;
      slot.running.append(std::move(waiter));
      slot.urgent = urgent;
      slots_.insert(key, std::move(slot));
      return true;
    }
    if (it->launched) {
      it->waiting.append(std::move(waiter));
      it->waitingUrgent |= urgent;
      return false;
    }
    it->running.append(std::move(waiter));
    it->urgent |= urgent;
    return urgent;
  }

  // Launches the due call of `key` now when its spacing has passed or an urgent request waits
  // for it; else the key's one timer checks again once the spacing has passed (a call launched
  // meanwhile moves that moment on). Nothing when no call is due.
  void start(const QString& key) {
    const auto it = slots_.find(key);
    if (it == slots_.end() || it->launched) return;
    const Millis now = clock_->now();
    Millis wait(0);
    if (!it->urgent) {
      if (const auto last = lastLaunch_.find(key); last != lastLaunch_.end()) {
        // A clock set back counts the last launch as now: the call waits the spacing at most.
        if (*last > now) *last = now;
        wait = *last + spacing_ - now;
      }
    }
    if (wait > Millis(0)) {
      if (context_.isNull() || armed_.contains(key)) return;
      armed_.insert(key);
      timers_->schedule(wait, context_.data(), [this, key] {
        armed_.remove(key);
        start(key);
      });
      return;
    }
    it->launched = true;
    lastLaunch_.insert(key, now);
    launch_(key);
  }

  struct Ended {
    QList<Waiter> served;  // the ended call's waiters, in request order
    bool nextDue = false;  // the waiting call is due now: start the key
  };
  // The call of `key` ended (nothing when none was due or in flight).
  Ended finish(const QString& key) {
    const auto it = slots_.find(key);
    if (it == slots_.end()) return {};
    Ended ended;
    ended.served = std::exchange(it->running, {});
    if (it->waiting.isEmpty()) {
      slots_.erase(it);
    } else {
      it->running = std::exchange(it->waiting, {});
      it->urgent = std::exchange(it->waitingUrgent, false);
      it->launched = false;
      ended.nextDue = true;
    }
    return ended;
  }

  // Tests only, while no call is due.
  void setSpacing(Millis spacing) { spacing_ = spacing; }

  bool busy(const QString& key) const { return slots_.contains(key); }
  // Whether a call of `key` is due and not launched yet.
  bool due(const QString& key) const {
    const auto it = slots_.constFind(key);
    return it != slots_.cend() && !it->launched;
  }
  bool waiting(const QString& key) const {
    const auto it = slots_.constFind(key);
    return it != slots_.cend() && !it->waiting.isEmpty();
  }
  // Whether no call is due or in flight for any key.
  bool idle() const { return slots_.isEmpty(); }

 private:
  // A key has a slot while a call of it is due or in flight.
  struct Slot {
    QList<Waiter> running;  // served by the due or running call
    QList<Waiter> waiting;  // served by the call after it
    bool launched = false;
    bool urgent = false;         // an urgent request is among `running`
    bool waitingUrgent = false;  // ... among `waiting`
  };
  Millis spacing_;
  const MonotonicClock* clock_;
  TimerSource* timers_;
  QPointer<QObject> context_;
  Launch launch_;
  QHash<QString, Slot> slots_;
  QHash<QString, Millis> lastLaunch_;  // per key, kept while it is idle
  QSet<QString> armed_;                // keys whose timer is pending
};

}  // namespace varnel::app::model

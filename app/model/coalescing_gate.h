// CoalescingGate: the calls of one kind of read per key (an account), at most one in flight and
// at most one waiting to follow it, spaced out under load. Pure; one thread.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <algorithm>
#include <chrono>
#include <utility>

namespace varnel::app::model {

// Every request made before a key's call is launched is served by that call; every request made
// while it is in flight, by the one call that follows it: any number of requests in between
// cost one more call. A call is launched no sooner than `spacing` after the key's previous one,
// unless an urgent request (the agent waits for it) is among its waiters: a stream of events
// costs at most one call per spacing. The gate only keeps the waiters and the times; the owner
// makes the calls, reports their launch (at the latest when it starts them, so that requests
// made together share one call) and their end.
template <typename Waiter>
class CoalescingGate {
 public:
  using Millis = std::chrono::milliseconds;

  explicit CoalescingGate(Millis spacing = Millis(0)) : spacing_(spacing) {}

  // Queues `waiter` for the next call of `key`. True when that call is new and due: the owner
  // launches it (see delay); false when it joins a call already due or waiting.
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
    } else {
      it->running.append(std::move(waiter));
      it->urgent |= urgent;
    }
    return false;
  }
  // How long the due call of `key` should still wait at `now` before its launch.
  Millis delay(const QString& key, Millis now) const {
    const auto it = slots_.constFind(key);
    if (it == slots_.cend() || it->launched || it->urgent) return Millis(0);
    const auto last = lastLaunch_.constFind(key);
    if (last == lastLaunch_.cend()) return Millis(0);
    // A clock set back waits the spacing at most.
    return std::clamp(*last + spacing_ - now, Millis(0), spacing_);
  }
  // The due call of `key` starts at `now`; later requests wait for the next one.
  void launch(const QString& key, Millis now) {
    const auto it = slots_.find(key);
    if (it == slots_.end()) return;
    it->launched = true;
    lastLaunch_.insert(key, now);
  }

  struct Ended {
    QList<Waiter> served;  // the ended call's waiters, in request order
    bool nextDue = false;  // the waiting call is due now: launch it (see delay)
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
  QHash<QString, Slot> slots_;
  QHash<QString, Millis> lastLaunch_;  // per key, kept while it is idle
};

}  // namespace varnel::app::model

// CoalescingGate: the calls of one kind of read per key (an account), at most one in flight and
// at most one waiting to follow it. Pure; one thread.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <utility>

namespace varnel::app::model {

// Every request made before a key's call is launched is served by that call; every request made
// while it is in flight, by the one call that follows it: any number of requests in between
// cost one more call. The gate only keeps the waiters; the owner makes the calls, reports their
// launch (at the latest when it starts them, so that requests made together share one call) and
// their end.
template <typename Waiter>
class CoalescingGate {
 public:
  // Queues `waiter` for the next call of `key`. True when that call is new and due: the owner
  // launches it; false when it joins a call already due or waiting.
  [[nodiscard]] bool request(const QString& key, Waiter waiter) {
    const auto it = slots_.find(key);
    if (it == slots_.end()) {
      slots_.insert(key, Slot{{std::move(waiter)}, {}, false});
      return true;
    }
    (it->launched ? it->waiting : it->running).append(std::move(waiter));
    return false;
  }
  // The due call of `key` starts now; later requests wait for the next one.
  void launch(const QString& key) {
    const auto it = slots_.find(key);
    if (it != slots_.end()) it->launched = true;
  }

  struct Ended {
    QList<Waiter> served;  // the ended call's waiters, in request order
    bool nextDue = false;  // the waiting call is due now: launch it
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
      it->launched = false;
      ended.nextDue = true;
    }
    return ended;
  }

  bool busy(const QString& key) const { return slots_.contains(key); }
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
  };
  QHash<QString, Slot> slots_;
};

}  // namespace varnel::app::model

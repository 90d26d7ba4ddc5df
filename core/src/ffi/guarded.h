// A value behind one lock that breaks when a fault escapes while it is held.
#pragma once

#include <mutex>
#include <type_traits>
#include <utility>

#include "ffi/fault.h"

namespace varnel::ffi {

// Once a fault has left `with` while the lock was held, the value may be half changed: every
// later `with` raises a fault instead of touching it.
template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  // Runs `f` on the value under the lock and returns its result.
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    if (broken_) {
      throw Fault("the object's lock is broken: an earlier call failed while holding it");
    }
    try {
      return std::forward<F>(f)(value_);
    } catch (...) {
      broken_ = true;
      throw;
    }
  }

 private:
  std::mutex mutex_;
  bool broken_ = false;
  T value_;
};

}  // namespace varnel::ffi

// Reference-counted cells behind the object pointers of the interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "ffi/fault.h"

namespace varnel::ffi {

template <class T>
struct ObjectCell {
  template <class... Args>
  explicit ObjectCell(Args&&... args) : value(std::forward<Args>(args)...) {}

  std::atomic<std::int64_t> count{1};
  T value;
};

template <class T, class Handle>
ObjectCell<T>* cell_of(Handle* handle) noexcept {
  return reinterpret_cast<ObjectCell<T>*>(handle);
}

// A new object with one reference, owned by the caller.
template <class Handle, class T, class... Args>
Handle* new_object(Args&&... args) {
  return reinterpret_cast<Handle*>(new ObjectCell<T>(std::forward<Args>(args)...));
}

// Adds a reference; the count is never allowed to wrap.
template <class T, class Handle>
Handle* clone_object(Handle* handle) noexcept {
  auto* cell = cell_of<T>(handle);
  std::int64_t count = cell->count.load(std::memory_order_relaxed);
  do {
    if (count == std::numeric_limits<std::int64_t>::max()) std::abort();
  } while (!cell->count.compare_exchange_weak(count, count + 1, std::memory_order_relaxed));
  return handle;
}

// Drops a reference, destroying the object at 0.
template <class T, class Handle>
void release_object(Handle* handle) noexcept {
  auto* cell = cell_of<T>(handle);
  if (cell->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete cell;
}

template <class T, class Handle>
std::int64_t reference_count(Handle* handle) noexcept {
  return cell_of<T>(handle)->count.load(std::memory_order_acquire);
}

// The reference handed over with a method call; dropped when the call ends, by any path.
template <class T, class Handle>
class HandedRef {
 public:
  explicit HandedRef(Handle* handle) noexcept : handle_(handle) {}
  HandedRef(const HandedRef&) = delete;
  HandedRef& operator=(const HandedRef&) = delete;
  ~HandedRef() { release_object<T>(handle_); }

  T& operator*() const noexcept { return cell_of<T>(handle_)->value; }
  T* operator->() const noexcept { return &cell_of<T>(handle_)->value; }

 private:
  Handle* handle_;
};

}  // namespace varnel::ffi

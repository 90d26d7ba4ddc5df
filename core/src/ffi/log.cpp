/*
 * Filters log records by level and passes the rest to one process-wide sink, using two atomics and
 * no lock.
 */
#include "ffi/log.h"

#include <atomic>

namespace varnel::ffi::log {
namespace {

std::atomic<Sink> g_sink{nullptr};
std::atomic<int> g_max_level{0};  // 0: nothing enabled

}  // namespace

void set_sink(Sink sink, Level max_level) noexcept {
  // Closing the level first makes enabled() turn records away during the swap; it reopens only
  // after a non-null sink is stored.
  g_max_level.store(0, std::memory_order_release);
  g_sink.store(sink, std::memory_order_release);
  if (sink != nullptr) g_max_level.store(static_cast<int>(max_level), std::memory_order_release);
}

bool enabled(Level level) noexcept {
  // Higher numbers are more verbose: with a maximum of Warn (2), Error (1) passes and Debug (4)
  // does not.
  return static_cast<int>(level) <= g_max_level.load(std::memory_order_relaxed);
}

void record(Level level, std::string_view target, std::string_view message) noexcept {
  if (!enabled(level)) return;
  // The sink is tested again because it may be detached after the level check.
  if (Sink sink = g_sink.load(std::memory_order_acquire)) sink(level, target, message);
}

}  // namespace varnel::ffi::log

// Logging facade of the interface: records by level and target; no sink is attached in the
// program, so a record costs one check of the enabled level.
#pragma once

#include <string_view>

namespace varnel::ffi::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

inline constexpr std::string_view kTarget = "varnel_support_core::ffi";

using Sink = void (*)(Level level, std::string_view target, std::string_view message);

// Installs a sink receiving records up to `max_level`; nullptr detaches it.
void set_sink(Sink sink, Level max_level = Level::Trace) noexcept;

bool enabled(Level level) noexcept;

// Hands one record to the sink, if one is attached and the level is enabled.
void record(Level level, std::string_view target, std::string_view message) noexcept;

inline void debug(std::string_view message) noexcept {
  if (enabled(Level::Debug)) record(Level::Debug, kTarget, message);
}

inline void error(std::string_view message) noexcept {
  if (enabled(Level::Error)) record(Level::Error, kTarget, message);
}

}  // namespace varnel::ffi::log

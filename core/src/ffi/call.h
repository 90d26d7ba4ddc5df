// The fixed sequence of an interface entry: log, fault barrier, lift, run, lower, report.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "ffi/byte_array.h"
#include "ffi/codec.h"
#include "ffi/fault.h"
#include "ffi/log.h"
#include "util/heap_release.h"
#include "varnel/core.h"

namespace varnel::ffi {

// Text of a fault that carries no message of its own.
inline constexpr std::string_view kFaultWithoutDescription = "internal fault without a description";

// A buffer argument handed over to the entry. Released when the entry ends unless it was taken
// (lifted) before; an inconsistent buffer is never touched.
class ArgBuffer {
 public:
  explicit ArgBuffer(ByteBuffer buffer) noexcept : buffer_(buffer) {}
  ArgBuffer(const ArgBuffer&) = delete;
  ArgBuffer& operator=(const ArgBuffer&) = delete;
  ~ArgBuffer();

  // Takes the storage over; throws Fault for an inconsistent buffer.
  ByteArray take();

 private:
  ByteBuffer buffer_;
  bool taken_ = false;
};

// Bytes lifted from an argument, kept in the storage the caller handed over (no copy).
struct LiftedBytes {
  ByteArray storage;
  std::size_t offset = 0;
  std::size_t size = 0;
  std::span<const std::uint8_t> bytes() const noexcept { return {storage.data() + offset, size}; }
};

// Turns a reader failure into the message naming the argument.
[[noreturn]] void throw_argument_error(std::string_view arg, const std::string& reason);

// Top-level text argument: the buffer's bytes, no length prefix; must be valid UTF-8.
std::string lift_string(ArgBuffer& buffer, std::string_view arg);
// Top-level bool argument: 0 or 1.
bool lift_bool(std::int8_t value, std::string_view arg);
// Byte run argument (int32 length, then the bytes), kept in the handed-over storage.
LiftedBytes lift_bytes(ArgBuffer& buffer, std::string_view arg);

// Any other buffer argument: read one value that must use up every byte.
template <class T>
T lift_value(ArgBuffer& buffer, std::string_view arg) {
  ByteArray storage = buffer.take();
  try {
    return read_exactly<T>(storage.bytes());
  } catch (const LiftError& e) {
    throw_argument_error(arg, e.what());
  }
}

// Top-level text result: its UTF-8 bytes, no length prefix.
ByteBuffer lower_string(std::string_view text);
inline std::int8_t lower_bool(bool value) noexcept {
  return value ? 1 : 0;
}

// Sets code 2 with the message of the exception in flight (or the placeholder).
void report_fault(CallStatus* status, std::exception_ptr fault) noexcept;
// Sets code 1 with the serialised declared error.
void report_declared(CallStatus* status, ByteBuffer error) noexcept;

template <class R>
R zero_value() noexcept {
  if constexpr (std::is_same_v<R, ByteBuffer>) {
    return empty_buffer();
  } else if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else {
    return R{};
  }
}

// Runs an entry whose only failure is a fault. `body` lifts, runs and lowers, returning R.
template <class R, class Body>
R call_entry(std::string_view name, CallStatus* status, Body&& body) noexcept {
  log::debug(name);
  const util::ReleaseAfterLargeLoad release;
  try {
    if constexpr (std::is_void_v<R>) {
      std::forward<Body>(body)();
      return;
    } else {
      return std::forward<Body>(body)();
    }
  } catch (...) {
    report_fault(status, std::current_exception());
  }
  if constexpr (!std::is_void_v<R>) return zero_value<R>();
}

// Runs an entry that declares error E. `body` returns std::variant<R, E>, or std::optional<E>
// (empty on success) when R is void.
template <class R, class E, class Body>
R call_declared(std::string_view name, CallStatus* status, Body&& body) noexcept {
  log::debug(name);
  const util::ReleaseAfterLargeLoad release;
  try {
    auto outcome = std::forward<Body>(body)();
    if constexpr (std::is_void_v<R>) {
      if (!outcome) return;
      report_declared(status, lower_to_buffer<E>(*outcome));
      return;
    } else {
      if (auto* value = std::get_if<0>(&outcome)) return std::move(*value);
      report_declared(status, lower_to_buffer<E>(std::get<1>(outcome)));
      return zero_value<R>();
    }
  } catch (...) {
    report_fault(status, std::current_exception());
  }
  if constexpr (!std::is_void_v<R>) return zero_value<R>();
}

}  // namespace varnel::ffi

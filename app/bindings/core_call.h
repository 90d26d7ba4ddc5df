// makeCoreCall, the one path into a core entry, and the buffer entries built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "bindings/boundary.h"
#include "bindings/core_library.h"

namespace varnel::app::bindings {

// Turns the error buffer of a code-1 status into the declared error and throws it.
using ErrorHandler = void (*)(CoreLibrary& library, ByteBuffer error_buf);

// Acts on the status after the entry returned: nothing for success, else throws (or ends the
// process for a cancelled call).
void checkCallStatus(CoreLibrary& library, ErrorHandler handler, CallStatus& status);

// Runs the load check, then `body` with a fresh status, and dispatches on the status code.
template <typename Body>
auto makeCoreCall(CoreLibrary& library, ErrorHandler handler, Body&& body) {
  library.requireLoaded();
  CallStatus status{kCallSuccess, ByteBuffer{0, 0, nullptr}};
  if constexpr (std::is_void_v<std::invoke_result_t<Body, CallStatus*>>) {
    std::forward<Body>(body)(&status);
    checkCallStatus(library, handler, status);
  } else {
    auto result = std::forward<Body>(body)(&status);
    checkCallStatus(library, handler, status);
    return result;
  }
}

// Ends the process with a line naming the error.
[[noreturn]] void fatalCallFailure(const std::exception& error) noexcept;
[[noreturn]] void fatalCallFailure() noexcept;

// Runs a call that has no failure path of its own: any error it raises ends the process.
template <typename F>
auto orFatal(F&& f) noexcept -> std::invoke_result_t<F> {
  try {
    return std::forward<F>(f)();
  } catch (const std::exception& error) {
    fatalCallFailure(error);
  } catch (...) {
    fatalCallFailure();
  }
}

// Gives a core-made buffer back; any failure ends the process.
void bufferFree(CoreLibrary& library, ByteBuffer buffer) noexcept;

// A new core buffer holding a copy of the bytes; any failure (also a count beyond the Int32
// range) ends the process.
ByteBuffer bufferFromBytes(CoreLibrary& library, const void* data, size_t len) noexcept;

}  // namespace varnel::app::bindings

// Shared pieces of the FfiClient entries: result lowering and the declared-error sequence.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "ffi/call.h"
#include "ffi/client_object.h"
#include "ffi/object_cell.h"
#include "varnel/core.h"

namespace varnel::ffi::client_entry {

using Self = HandedRef<FfiClient, VarnelFfiClient>;
using OptString = std::optional<std::string>;

// A result in its top-level form, or the declared error.
template <class T>
std::variant<ByteBuffer, FfiApiError> lowered(Outcome<T> outcome) {
  if (auto* value = std::get_if<0>(&outcome)) {
    if constexpr (std::is_same_v<T, std::string>) {
      return lower_string(*value);
    } else {
      return lower_to_buffer(*value);
    }
  }
  return std::get<1>(std::move(outcome));
}

// A method that declares FfiApiError. `body` lifts the arguments and runs the operation on the
// object; the handed-over reference is dropped when it returns, by any path.
template <class R, class Body>
R declared(std::string_view name, VarnelFfiClient* object, CallStatus* status, Body&& body) {
  return call_declared<R, FfiApiError>(name, status, [&] {
    Self self(object);
    return std::forward<Body>(body)(*self);
  });
}

}  // namespace varnel::ffi::client_entry

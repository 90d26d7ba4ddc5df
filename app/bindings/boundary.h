// The plain structures that cross the core's C boundary, as the app names them.
#pragma once

#include <cstdint>

#include "varnel/core.h"

namespace varnel::app::bindings {

using ByteBuffer = ::ByteBuffer;
using ByteView = ::ByteView;
using CallStatus = ::CallStatus;
using FfiWsListenerVtable = ::FfiWsListenerVtable;

inline constexpr int8_t kCallSuccess = 0;
inline constexpr int8_t kCallError = 1;
inline constexpr int8_t kCallUnexpectedError = 2;
inline constexpr int8_t kCallCancelled = 3;

}  // namespace varnel::app::bindings

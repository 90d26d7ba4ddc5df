// The plain structures that cross the core's C boundary, as the app names them.
#pragma once

#include <cstdint>

namespace varnel::app::core {

struct ByteBuffer {
  uint64_t capacity;
  uint64_t len;
  uint8_t* data;
};

struct ByteView {
  int32_t len;
  const uint8_t* data;
};

struct CallStatus {
  int8_t code;
  ByteBuffer errorBuf;
};

inline constexpr int8_t kCallSuccess = 0;
inline constexpr int8_t kCallError = 1;
inline constexpr int8_t kCallUnexpectedError = 2;
inline constexpr int8_t kCallCancelled = 3;

}  // namespace varnel::app::core

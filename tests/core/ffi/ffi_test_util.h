// Helpers for driving the core's C entries from tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "varnel/core.h"

namespace varnel::testing {

using Bytes = std::vector<std::uint8_t>;

// A buffer made by the core holding `bytes`, as the user interface would make it.
inline ByteBuffer to_buffer(const Bytes& bytes) {
  CallStatus status{};
  return varnel_core_buffer_from_bytes(
      ByteView{static_cast<std::int32_t>(bytes.size()), bytes.data()}, &status);
}

inline ByteBuffer to_buffer(const std::string& text) {
  return to_buffer(Bytes(text.begin(), text.end()));
}

// Copies the buffer's bytes out and frees it.
inline Bytes take_bytes(ByteBuffer buffer) {
  Bytes bytes(buffer.data, buffer.data + buffer.len);
  CallStatus status{};
  varnel_core_buffer_free(buffer, &status);
  return bytes;
}

inline std::string take_text(ByteBuffer buffer) {
  Bytes bytes = take_bytes(buffer);
  return std::string(bytes.begin(), bytes.end());
}

// A status as a caller prepares it: code 0, empty buffer.
inline CallStatus fresh_status() {
  return CallStatus{0, ByteBuffer{0, 0, nullptr}};
}

}  // namespace varnel::testing

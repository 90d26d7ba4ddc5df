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

// Builds expected byte runs field by field.
class Wire {
 public:
  Wire& i32(std::int32_t v) { return be(static_cast<std::uint32_t>(v), 4); }
  Wire& u32(std::uint32_t v) { return be(v, 4); }
  Wire& i64(std::int64_t v) { return be(static_cast<std::uint64_t>(v), 8); }
  Wire& byte(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  Wire& boolean(bool v) { return byte(v ? 1 : 0); }
  Wire& str(const std::string& v) {
    i32(static_cast<std::int32_t>(v.size()));
    bytes_.insert(bytes_.end(), v.begin(), v.end());
    return *this;
  }
  Wire& none() { return byte(0); }
  Wire& some() { return byte(1); }
  Wire& some_str(const std::string& v) { return some().str(v); }
  Wire& some_i64(std::int64_t v) { return some().i64(v); }
  Wire& count(std::int32_t n) { return i32(n); }
  operator Bytes() const { return bytes_; }
  const Bytes& bytes() const { return bytes_; }

 private:
  Wire& be(std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes bytes_;
};

// A status as a caller prepares it: code 0, empty buffer.
inline CallStatus fresh_status() {
  return CallStatus{0, ByteBuffer{0, 0, nullptr}};
}

}  // namespace varnel::testing

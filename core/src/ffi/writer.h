// Writer of the interface byte format: big-endian numbers, counts before items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ffi/byte_array.h"

namespace varnel::ffi {

class Writer {
 public:
  Writer() = default;
  explicit Writer(std::size_t reserve) { out_.reserve(reserve); }

  void write_u8(std::uint8_t value) { out_.push_back(value); }
  void write_i8(std::int8_t value) { out_.push_back(static_cast<std::uint8_t>(value)); }
  void write_bool(bool value) { out_.push_back(value ? 1 : 0); }
  void write_i32(std::int32_t value) { write_be(static_cast<std::uint32_t>(value), 4); }
  void write_u32(std::uint32_t value) { write_be(value, 4); }
  void write_i64(std::int64_t value) { write_be(static_cast<std::uint64_t>(value), 8); }
  void write_u64(std::uint64_t value) { write_be(value, 8); }
  void write_f64(double value);
  // An int32 count or length; throws Fault when it does not fit.
  void write_count(std::size_t count);
  // int32 length, then the bytes.
  void write_string(std::string_view text);
  void write_bytes(const void* bytes, std::size_t count);
  // Option tag byte.
  void write_tag(bool present) { out_.push_back(present ? 1 : 0); }
  // Case index of an enum, from 1.
  void write_case(std::int32_t index) { write_i32(index); }

  ByteArray& array() noexcept { return out_; }
  ByteBuffer release() noexcept { return out_.release(); }

 private:
  void write_be(std::uint64_t value, int width);

  ByteArray out_;
};

}  // namespace varnel::ffi

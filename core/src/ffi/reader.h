// Reader of the interface byte format; every failure is a LiftError with the format's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace varnel::ffi {

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

  std::uint8_t read_u8();
  std::int8_t read_i8() { return static_cast<std::int8_t>(read_u8()); }
  bool read_bool();
  std::int32_t read_i32() { return static_cast<std::int32_t>(read_be(4)); }
  std::uint32_t read_u32() { return static_cast<std::uint32_t>(read_be(4)); }
  std::int64_t read_i64() { return static_cast<std::int64_t>(read_be(8)); }
  std::uint64_t read_u64() { return read_be(8); }
  double read_f64();
  // An int32 count or length; negative values fail.
  std::size_t read_count();
  // Option tag: 0 absent, 1 present; anything else fails.
  bool read_tag();
  // int32 length, then UTF-8 bytes.
  std::string read_string();
  // int32 length, then that many bytes, returned as a view into the input.
  std::span<const std::uint8_t> read_byte_run();

  std::size_t remaining() const noexcept { return bytes_.size() - pos_; }
  // Fails when bytes are left after the value.
  void finish() const;

 private:
  void need(std::size_t count) const;
  std::uint64_t read_be(int width);

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace varnel::ffi

// A growable byte array whose storage can be handed over as a ByteBuffer, and taken back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "varnel/core.h"

namespace varnel::ffi {

class ByteArray {
 public:
  ByteArray() noexcept = default;
  ByteArray(const ByteArray&) = delete;
  ByteArray& operator=(const ByteArray&) = delete;
  ByteArray(ByteArray&& other) noexcept;
  ByteArray& operator=(ByteArray&& other) noexcept;
  ~ByteArray();

  // Takes over a buffer handed across the interface. Throws Fault when it is inconsistent
  // (null data with a non-zero capacity or len, or len above capacity); nothing is released then.
  static ByteArray adopt(ByteBuffer buffer);
  // Whether adopt would accept the buffer.
  static bool consistent(const ByteBuffer& buffer) noexcept;

  static ByteArray copy_of(std::span<const std::uint8_t> bytes);

  void reserve(std::size_t capacity);
  void append(const void* bytes, std::size_t count);
  void push_back(std::uint8_t byte);

  std::uint8_t* data() noexcept { return data_; }
  const std::uint8_t* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return len_; }
  std::size_t capacity() const noexcept { return capacity_; }
  std::span<const std::uint8_t> bytes() const noexcept { return {data_, len_}; }

  // Hands the storage over as a buffer; the array is empty afterwards.
  ByteBuffer release() noexcept;

 private:
  void grow_for(std::size_t extra);

  std::uint8_t* data_ = nullptr;
  std::size_t len_ = 0;
  std::size_t capacity_ = 0;
};

inline constexpr ByteBuffer empty_buffer() noexcept {
  return ByteBuffer{0, 0, nullptr};
}

}  // namespace varnel::ffi

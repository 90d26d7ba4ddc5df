/*
 * Manages one heap block through realloc and free, so an adopted buffer must come from the same
 * allocator and a released one must end up back in it. Length never exceeds capacity, and an array
 * without storage has null data and zero for both. Appending goes through grow_for, which picks
 * the new capacity, and reserve, which does the reallocation.
 */
#include "ffi/byte_array.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "ffi/fault.h"

namespace varnel::ffi {

// The source is left empty, so its destructor frees null, which does nothing.
ByteArray::ByteArray(ByteArray&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      len_(std::exchange(other.len_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteArray& ByteArray::operator=(ByteArray&& other) noexcept {
  // On self-assignment the block would be freed and its dangling pointer kept.
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    len_ = std::exchange(other.len_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ByteArray::~ByteArray() {
  std::free(data_);
}

bool ByteArray::consistent(const ByteBuffer& buffer) noexcept {
  if (buffer.data == nullptr) return buffer.capacity == 0 && buffer.len == 0;
  return buffer.len <= buffer.capacity &&
         buffer.capacity <= std::numeric_limits<std::size_t>::max();
}

ByteArray ByteArray::adopt(ByteBuffer buffer) {
  if (buffer.data == nullptr && (buffer.capacity != 0 || buffer.len != 0)) {
    throw Fault("buffer has null data but a non-zero capacity or length");
  }
  if (buffer.len > buffer.capacity) throw Fault("buffer length exceeds its capacity");
  ByteArray array;
  array.data_ = buffer.data;
  array.len_ = static_cast<std::size_t>(buffer.len);
  array.capacity_ = static_cast<std::size_t>(buffer.capacity);
  return array;
}

ByteArray ByteArray::copy_of(std::span<const std::uint8_t> bytes) {
  ByteArray array;
  if (!bytes.empty()) {
    // Reserving first gives an exact fit: 5 bytes get capacity 5, not the minimum of 64 that
    // append would choose.
    array.reserve(bytes.size());
    array.append(bytes.data(), bytes.size());
  }
  return array;
}

void ByteArray::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, capacity));
  // A failed realloc leaves the old block valid, so data_ is replaced only after this check.
  if (grown == nullptr) throw std::bad_alloc();
  data_ = grown;
  capacity_ = capacity;
}

void ByteArray::grow_for(std::size_t extra) {
  // Compares by subtraction because len_ + extra could wrap around.
  if (extra > std::numeric_limits<std::size_t>::max() - len_) throw std::bad_alloc();
  const std::size_t needed = len_ + extra;
  if (needed <= capacity_) return;
  std::size_t next = capacity_ < 64 ? 64 : capacity_;
  // With length 60 and capacity 64, adding 100 needs 160, so 64 doubles to 128 and then 256. Where
  // doubling would overflow, the exact need is used.
  while (next < needed)
    next = next > std::numeric_limits<std::size_t>::max() / 2 ? needed : next * 2;
  reserve(next);
}

// `bytes` must not point into this array, since growing may move the block.
void ByteArray::append(const void* bytes, std::size_t count) {
  if (count == 0) return;
  grow_for(count);
  std::memcpy(data_ + len_, bytes, count);
  len_ += count;
}

void ByteArray::push_back(std::uint8_t byte) {
  grow_for(1);
  data_[len_++] = byte;
}

ByteBuffer ByteArray::release() noexcept {
  ByteBuffer buffer{capacity_, len_, data_};
  data_ = nullptr;
  len_ = 0;
  capacity_ = 0;
  return buffer;
}

}  // namespace varnel::ffi

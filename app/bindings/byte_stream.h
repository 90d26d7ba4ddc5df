// Reader and writer of the core interface's byte format (big-endian, no padding).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bindings/binding_error.h"

namespace varnel::app::bindings {

// Reads values from bytes where they lie. A failed read leaves the offset unchanged.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t len) : data_(data), len_(len) {}

  template <std::integral T>
  T readInt() {
    using U = std::make_unsigned_t<T>;
    const uint8_t* p = take(sizeof(T));
    U value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value = static_cast<U>((value << 8) | p[i]);
    return static_cast<T>(value);
  }

  // A view of the next n bytes; it stays valid as long as the underlying bytes do.
  QByteArrayView readView(size_t n) {
    const uint8_t* p = take(n);
    return QByteArrayView(p, static_cast<qsizetype>(n));
  }

  QByteArray readBytes(size_t n) { return readView(n).toByteArray(); }

  // Reads an Int32 count or length; a negative one can never be satisfied.
  size_t readCount() {
    const size_t start = offset_;
    const int32_t n = readInt<int32_t>();
    if (n < 0) {
      offset_ = start;
      throw BindingError::bufferOverflow();
    }
    return static_cast<size_t>(n);
  }

  size_t offset() const { return offset_; }
  size_t remaining() const { return len_ - offset_; }

 private:
  const uint8_t* take(size_t n) {
    if (n > len_ - offset_) throw BindingError::bufferOverflow();
    const uint8_t* p = data_ + offset_;
    offset_ += n;
    return p;
  }

  const uint8_t* data_;
  size_t len_;
  size_t offset_ = 0;
};

// Appends values to a growable byte array owned by the app side.
class ByteWriter {
 public:
  template <std::integral T>
  void writeInt(T value) {
    using U = std::make_unsigned_t<T>;
    const U u = static_cast<U>(value);
    for (size_t i = sizeof(T); i-- > 0;) bytes_.push_back(static_cast<uint8_t>(u >> (8 * i)));
  }

  // Writes an Int32 count or length; a value beyond the Int32 range has no form and ends the
  // process (every caller refuses such values before they reach a writer).
  void writeCount(size_t n);

  void writeBytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace varnel::app::bindings

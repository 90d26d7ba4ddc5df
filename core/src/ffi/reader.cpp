/*
 * Decodes values from a byte span by moving one position forward, with numbers in big-endian
 * order. Each read checks the remaining length first and throws LiftError if it is too short.
 * Strings and byte runs build on read_count, and callers end with finish() to reject leftover
 * bytes.
 */
#include "ffi/reader.h"

#include <bit>
#include <string_view>

#include "ffi/fault.h"
#include "ffi/utf8.h"

namespace varnel::ffi {

void Reader::need(std::size_t count) const {
  // Compares against what is left instead of adding to the position, so a huge count cannot
  // overflow the check.
  if (remaining() < count) {
    throw LiftError("not enough bytes remaining in buffer (" + std::to_string(remaining()) + " < " +
                    std::to_string(count) + ")");
  }
}

std::uint64_t Reader::read_be(int width) {
  need(static_cast<std::size_t>(width));
  std::uint64_t value = 0;
  // Shifts earlier bytes up as each new one arrives: 00 00 01 02 gives 258. The width must not
  // exceed 8, or the first bytes would be lost.
  for (int i = 0; i < width; ++i) value = (value << 8) | bytes_[pos_ + static_cast<std::size_t>(i)];
  pos_ += static_cast<std::size_t>(width);
  return value;
}

std::uint8_t Reader::read_u8() {
  need(1);
  return bytes_[pos_++];
}

bool Reader::read_bool() {
  const std::uint8_t byte = read_u8();
  if (byte > 1) throw LiftError("unexpected byte for Boolean");
  return byte == 1;
}

double Reader::read_f64() {
  return std::bit_cast<double>(read_be(8));
}

std::size_t Reader::read_count() {
  const std::int32_t count = read_i32();
  // The bytes FF FF FF FF read as -1 and stop here, before the cast could make them a huge size.
  if (count < 0) {
    throw LiftError("negative length " + std::to_string(count) + " cannot be converted to a size");
  }
  return static_cast<std::size_t>(count);
}

bool Reader::read_tag() {
  const std::uint8_t tag = read_u8();
  if (tag > 1) throw LiftError("unexpected tag byte for Option");
  return tag == 1;
}

std::span<const std::uint8_t> Reader::read_byte_run() {
  const std::size_t length = read_count();
  // Must precede subspan, whose behaviour is undefined when the range runs past the end.
  need(length);
  auto run = bytes_.subspan(pos_, length);
  pos_ += length;
  return run;
}

std::string Reader::read_string() {
  auto run = read_byte_run();
  std::string_view text(reinterpret_cast<const char*>(run.data()), run.size());
  // Validated before copying, so a returned string is valid UTF-8.
  if (auto error = utf8_error(text)) throw LiftError(*error);
  return std::string(text);
}

void Reader::finish() const {
  if (remaining() != 0) {
    throw LiftError(
        "junk data left in buffer after lifting (count: " + std::to_string(remaining()) + ")");
  }
}

}  // namespace varnel::ffi

#include "ffi/writer.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "ffi/fault.h"
#include "ffi/utf8.h"
#include "net/text_codec.h"

namespace varnel::ffi {

void Writer::write_be(std::uint64_t value, int width) {
  std::uint8_t bytes[8];
  for (int i = 0; i < width; ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
  }
  out_.append(bytes, static_cast<std::size_t>(width));
}

void Writer::write_f64(double value) {
  write_be(std::bit_cast<std::uint64_t>(value), 8);
}

void Writer::write_count(std::size_t count) {
  if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw Fault("length " + std::to_string(count) + " does not fit the int32 count of the format");
  }
  write_i32(static_cast<std::int32_t>(count));
}

void Writer::write_string(std::string_view text) {
  // The other side ends the process on text that is not UTF-8; server bytes that slipped
  // through anywhere arrive with U+FFFD in their place instead.
  if (utf8_error(text)) {
    const std::string cleaned = net::utf8_lossy(text);
    write_bytes(cleaned.data(), cleaned.size());
    return;
  }
  write_bytes(text.data(), text.size());
}

void Writer::write_bytes(const void* bytes, std::size_t count) {
  write_count(count);
  out_.append(bytes, count);
}

}  // namespace varnel::ffi

// Bytes from the operating system's random source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace varnel::util {

// Fills `out` from getrandom(2); throws std::system_error if the kernel refuses.
void os_random(std::span<std::uint8_t> out);

// `count` random bytes as lower-case hexadecimal text (2 × count characters).
std::string os_random_hex(std::size_t count);

}  // namespace varnel::util

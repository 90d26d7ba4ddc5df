// The libcurl write callback the bare-curl benchmark loops use: appends the body to a std::string.
#pragma once

#include <cstddef>
#include <string>

inline std::size_t append_to_string(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

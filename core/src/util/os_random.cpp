/*
 * Fills a buffer from the kernel, looping until no byte is missing, and builds the hexadecimal
 * text from a buffer filled that way.
 */
#include "util/os_random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "util/digest.h"

namespace varnel::util {

void os_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // getrandom may deliver fewer bytes than asked, so each round requests only the rest.
    const ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(n);
  }
}

std::string os_random_hex(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  os_random(bytes);
  return to_hex(bytes);
}

}  // namespace varnel::util

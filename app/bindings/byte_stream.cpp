/*
 * Writes counts and lengths as four big-endian bytes, so 5 becomes 00 00 00 05.
 */
#include "bindings/byte_stream.h"

#include <limits>

#include "bindings/fatal.h"

namespace varnel::app::bindings {

void ByteWriter::writeCount(size_t n) {
  if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    fatalError("a count or length does not fit the interface's Int32 form");
  }
  writeInt<int32_t>(static_cast<int32_t>(n));
}

}  // namespace varnel::app::bindings

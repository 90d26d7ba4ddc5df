#include "ffi/functions.h"

namespace varnel::ffi {

std::string core_version() {
  return "0.1.0";
}

}  // namespace varnel::ffi

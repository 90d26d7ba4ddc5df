#include "bindings/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace varnel::app::bindings {

void fatalError(std::string_view text) noexcept {
  std::fprintf(stderr, "Fatal error: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace varnel::app::bindings

// The core's operation entries (constructors, methods, functions, clone and free).
#pragma once

namespace varnel::app::core {

struct OperationEntries {};

}  // namespace varnel::app::core

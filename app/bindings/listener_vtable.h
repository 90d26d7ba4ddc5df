// The process-wide table of entry points through which the core reports live events.
#pragma once

#include "bindings/boundary.h"

namespace varnel::app::bindings {

// Lives as long as the process; the core keeps its address from registration on.
const FfiWsListenerVtable& listenerVtable();

}  // namespace varnel::app::bindings

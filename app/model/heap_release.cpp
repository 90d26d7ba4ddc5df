/*
 * Calls malloc_trim where __GLIBC__ is defined; otherwise the function is empty.
 */
#include "model/heap_release.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace varnel::app::model {

void releaseFreeHeap() noexcept {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace varnel::app::model

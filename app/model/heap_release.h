// Giving the heap's freed memory back to the system after a large session list was handled.
#pragma once

namespace varnel::app::model {

// Gives the free memory of the malloc arenas back to the system (glibc; elsewhere nothing).
// The many small blocks of a large answer, once freed, stay with their arena, which keeps them
// resident. Takes about a millisecond: for the call pool, after a large answer was read.
void releaseFreeHeap() noexcept;

}  // namespace varnel::app::model

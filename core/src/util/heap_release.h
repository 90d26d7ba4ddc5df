// Giving the heap's freed memory back to the system after a large reply was handled.
#pragma once

#include <cstddef>

namespace varnel::util {

// Replies from this size up count as large loads.
inline constexpr std::size_t kLargeLoadBytes = std::size_t{1} << 20;

// Notes a reply body of `bytes` handled on the calling thread.
void note_load(std::size_t bytes);

// Held for the length of an interface call: when the call handled a large load on its thread,
// its end gives the free memory of the malloc arenas back to the system. By then the records
// of the load are freed, but the many small blocks they were made of stay with the arena as
// free space, which glibc keeps resident. Releasing it takes only pages that hold no live
// block, under the arenas' own locks, so it is safe on any thread at any time; it costs about
// a millisecond, after a load that took longer than that to read.
class ReleaseAfterLargeLoad {
 public:
  ReleaseAfterLargeLoad() noexcept;
  ~ReleaseAfterLargeLoad();
  ReleaseAfterLargeLoad(const ReleaseAfterLargeLoad&) = delete;
  ReleaseAfterLargeLoad& operator=(const ReleaseAfterLargeLoad&) = delete;

 private:
  bool outermost_;
};

// Gives the free memory of the malloc arenas, the calling thread's included, back to the system
// now (glibc; elsewhere nothing).
void release_free_heap() noexcept;

}  // namespace varnel::util

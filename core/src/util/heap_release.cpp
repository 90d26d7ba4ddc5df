#include "util/heap_release.h"

#ifdef __GLIBC__
#include <malloc.h>

#include <cstdlib>
#endif

namespace varnel::util {
namespace {

thread_local bool large_load = false;
thread_local int open_calls = 0;

}  // namespace

void note_load(std::size_t bytes) {
  if (bytes >= kLargeLoadBytes) large_load = true;
}

void release_free_heap() noexcept {
#ifdef __GLIBC__
  // Gives back the free blocks inside every arena, but not the unused top of a thread's own
  // arena (glibc trims that only when a block of 64 KiB or more is freed in it): one such
  // block, below the size that would get a mapping of its own, makes it do so.
  malloc_trim(0);
  if (void* block = std::malloc(std::size_t{64} << 10)) std::free(block);
#endif
}

ReleaseAfterLargeLoad::ReleaseAfterLargeLoad() noexcept : outermost_(open_calls++ == 0) {
  if (outermost_) large_load = false;
}

ReleaseAfterLargeLoad::~ReleaseAfterLargeLoad() {
  --open_calls;
  if (!outermost_ || !large_load) return;
  large_load = false;
  release_free_heap();
}

}  // namespace varnel::util

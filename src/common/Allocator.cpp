/*
 * Raises malloc's mmap and trim thresholds where the platform defines them; elsewhere it does
 * nothing.
 */
#include "common/Allocator.h"

#include <malloc.h>

namespace brisolt {

void TuneAllocatorForPictures() {
#ifdef M_MMAP_THRESHOLD
  mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

}  // namespace brisolt

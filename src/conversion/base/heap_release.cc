#include "conversion/base/heap_release.h"

#include <cstdlib>  // defines __GLIBC__ with glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ktvcat {

void KeepLargeBlocksReturnable() {
#if defined(__GLIBC__)
  // Setting the threshold at all turns its raising off.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace ktvcat

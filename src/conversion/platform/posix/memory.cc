/*
 * Reports the process's address space limit and current virtual size, both in bytes with 0 for
 * unknown or unlimited, and tunes how malloc returns large blocks.
 */
#include "conversion/platform/memory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>  // defines __GLIBC__ with glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ktvcat::platform {

uint64_t AddressSpaceLimit() {
  // Read once, at the first call; later changes to the limit are not seen.
  static const uint64_t limit = [] {
    rlimit value{};
    if (::getrlimit(RLIMIT_AS, &value) != 0 || value.rlim_cur == RLIM_INFINITY) return uint64_t{0};
    return static_cast<uint64_t>(value.rlim_cur);
  }();
  return limit;
}

uint64_t VirtualSize() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[64];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  // The first field counts pages, and strtoull stops at the blank after it: 1000 pages of 4096
  // bytes give 4,096,000.
  return std::strtoull(text, nullptr, 10) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

void KeepLargeBlocksReturnable() {
#if defined(__GLIBC__)
  // Setting the threshold at all turns its raising off.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace ktvcat::platform

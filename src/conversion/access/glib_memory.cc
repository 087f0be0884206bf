#include "conversion/access/glib_memory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace ktvcat {
namespace {

// Room left for libmdb (and GLib's bookkeeping) between two checks: far more
// than the few hundred bytes it allocates per row.
constexpr uint64_t kHeadroomBytes = 8u << 20;
// The process's size is read on every this-many-th call (one call per row).
constexpr uint32_t kCallsPerCheck = 256;

// The address-space limit in bytes, or 0 without one. Read once.
uint64_t AddressSpaceLimit() {
  static const uint64_t limit = [] {
    rlimit value{};
    if (::getrlimit(RLIMIT_AS, &value) != 0 || value.rlim_cur == RLIM_INFINITY) return uint64_t{0};
    return static_cast<uint64_t>(value.rlim_cur);
  }();
  return limit;
}

// The process's virtual size in bytes (the first field of /proc/self/statm,
// in pages), or 0 when it cannot be read. No allocation.
uint64_t VirtualSize() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[64];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  return std::strtoull(text, nullptr, 10) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

void CheckMemoryHeadroom() {
  const uint64_t limit = AddressSpaceLimit();
  if (limit == 0) return;
  static std::atomic<uint32_t> calls{0};
  if (calls.fetch_add(1, std::memory_order_relaxed) % kCallsPerCheck != 0) return;
  const uint64_t size = VirtualSize();
  if (size != 0 && size + kHeadroomBytes > limit) throw std::bad_alloc();
}

}  // namespace ktvcat

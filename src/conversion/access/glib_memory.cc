#include "conversion/access/glib_memory.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "conversion/platform/memory.h"

namespace ktvcat {
namespace {

// Room left for libmdb (and GLib's bookkeeping) between two checks: far more
// than the few hundred bytes it allocates per row.
constexpr uint64_t kHeadroomBytes = 8u << 20;
// The process's size is read on every this-many-th call (one call per row).
constexpr uint32_t kCallsPerCheck = 256;

}  // namespace

void CheckMemoryHeadroom() {
  const uint64_t limit = platform::AddressSpaceLimit();
  if (limit == 0) return;
  static std::atomic<uint32_t> calls{0};
  if (calls.fetch_add(1, std::memory_order_relaxed) % kCallsPerCheck != 0) return;
  const uint64_t size = platform::VirtualSize();
  if (size != 0 && size + kHeadroomBytes > limit) throw std::bad_alloc();
}

}  // namespace ktvcat

// The process's memory as the system sees it: its limit, its size, how the
// allocator gives freed blocks back, and blocks backed by huge pages.

#ifndef KTVCAT_CONVERSION_PLATFORM_MEMORY_H_
#define KTVCAT_CONVERSION_PLATFORM_MEMORY_H_

#include <cstddef>
#include <cstdint>

namespace ktvcat::platform {

// The limit on the process's address space in bytes (getrlimit(RLIMIT_AS),
// "ulimit -v"), or 0 without one. Read once, at the first call.
uint64_t AddressSpaceLimit();

// The process's virtual size in bytes (/proc/self/statm), or 0 when it
// cannot be read. Allocates nothing, so that it can be asked near the limit.
uint64_t VirtualSize();

// Large freed blocks go back to the system.
//
// glibc serves an allocation of 128 KiB or more with a mapping of its own and
// unmaps it when it is freed; but every such block freed raises that
// threshold to the block's size (up to 32 MiB). Once a conversion has freed
// the entries of its sort (24 MB at 1 000 000 songs), the blocks it asks for
// later (SQLite's sorter building a code index, the next table's rows) come
// from the heap, whose freed memory the process keeps, and the peak grows by
// what the two are at once. With the threshold fixed, every large block
// freed is given back: at 1 000 000 songs the peak fell from 275 to 353 MB
// (depending on how the two index builds met) to 224 to 228 MB, in the same
// time.
//
// Fixes the allocator's mapping threshold at its default, 128 KiB, for the
// rest of the process. Call it once, first thing in main. Does nothing with
// an allocator that has no such threshold.
void KeepLargeBlocksReturnable();

// The size and alignment of the blocks HugePageBlock maps: one huge page of
// the x86-64 and arm64 systems, 2 MiB.
inline constexpr size_t kHugePageSize = size_t{2} << 20;

// Memory of its own, straight from the system, for a block that is filled
// front to back and freed whole (the rows a sorted select keeps). It starts
// at a multiple of kHugePageSize and the system is asked to back it with huge
// pages where it has them (Linux: madvise(MADV_HUGEPAGE), which transparent
// huge pages in their "madvise" mode take): each 2 MiB then costs one page
// fault instead of 512. The process's size grows by the block's size only.
// Its bytes start as zeros. Given back to the system when destroyed.
class HugePageBlock {
 public:
  // Maps `size` bytes rounded up to a multiple of kHugePageSize (at least
  // one). Throws std::bad_alloc when the system refuses the memory.
  explicit HugePageBlock(size_t size);
  ~HugePageBlock();
  HugePageBlock(HugePageBlock&& other) noexcept;
  HugePageBlock& operator=(HugePageBlock&& other) noexcept;
  HugePageBlock(const HugePageBlock&) = delete;
  HugePageBlock& operator=(const HugePageBlock&) = delete;

  char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  // What the system gave where the block is only part of it (Windows: the
  // reservation, released whole); null where the block is all of it.
  void* reservation_ = nullptr;
  char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace ktvcat::platform

#endif  // KTVCAT_CONVERSION_PLATFORM_MEMORY_H_

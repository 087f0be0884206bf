// The process's memory as the system sees it: its limit, its size, and how
// the allocator gives freed blocks back.

#ifndef KTVCAT_CONVERSION_PLATFORM_MEMORY_H_
#define KTVCAT_CONVERSION_PLATFORM_MEMORY_H_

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

}  // namespace ktvcat::platform

#endif  // KTVCAT_CONVERSION_PLATFORM_MEMORY_H_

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

#ifndef KTVCAT_CONVERSION_BASE_HEAP_RELEASE_H_
#define KTVCAT_CONVERSION_BASE_HEAP_RELEASE_H_

namespace ktvcat {

// Fixes the allocator's mapping threshold at its default, 128 KiB, for the
// rest of the process. Call it once, first thing in main. Does nothing where
// the allocator is not glibc's.
void KeepLargeBlocksReturnable();

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_BASE_HEAP_RELEASE_H_

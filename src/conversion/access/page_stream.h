// A read-only stdio stream for libmdb that reads a file with one system call
// per page instead of eight.
//
// libmdb reads every page through its FILE as: seek to the end, tell (the
// file's size, to refuse a page beyond it), seek to the page, read it. On an
// ordinary stream that is an fstat, two lseeks and a read. A table scan also
// reads the table's usage map page again before each data page, so a scan
// costs eight system calls per data page. On a virtual machine that is about
// a fifth of the reading thread's time.
//
// This stream keeps its position itself, answers "the end" with the size the
// file had when the stream was made, reads at positions (platform/c_stream.h:
// pread), and keeps the last two pages it read, so that the usage map page
// and the data page alternate without a read. Reads of any other length or place go to the file as
// they are. A file that changes while it is read is told by its identity (file_identity.h), as
// before: the size at opening is the one that identity compares with.

#ifndef KTVCAT_CONVERSION_ACCESS_PAGE_STREAM_H_
#define KTVCAT_CONVERSION_ACCESS_PAGE_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ktvcat {

// Makes a read-only stream over the file that `source` is open
// on, which it takes over: closing the new stream closes `source`. `size` is
// the file's size (seeking from the end counts from it); reads of exactly
// `page_size` bytes at a multiple of it are the ones kept. Returns null, with
// `source` still the caller's, when the stream cannot be made.
FILE* OpenPageStream(FILE* source, uint64_t size, size_t page_size);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_PAGE_STREAM_H_

// Memory running out inside libmdb, turned into a C++ exception before it
// happens.
//
// libmdb allocates with GLib, whose allocator reports a failed allocation
// with g_error(), and GLib 2.74 formats that message with an allocation of
// its own before any handler sees it: under a memory limit (ulimit -v) that
// chain recurses until the stack is gone (SIGSEGV), leaving the run's
// temporary file and lock behind. No handler can intercept it, so the reader
// checks before libmdb reads a row: when the process's address space has
// less room left under its limit than libmdb could need, it throws
// std::bad_alloc itself, and the run ends with its usual cleanup and a line
// that names the limit. Without a limit the check costs one comparison.

#ifndef KTVCAT_CONVERSION_ACCESS_GLIB_MEMORY_H_
#define KTVCAT_CONVERSION_ACCESS_GLIB_MEMORY_H_

namespace ktvcat {

// Throws std::bad_alloc when the address space (RLIMIT_AS) leaves less than
// a few megabytes free. Reads the process's size on every 256th call only.
void CheckMemoryHeadroom();

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_GLIB_MEMORY_H_

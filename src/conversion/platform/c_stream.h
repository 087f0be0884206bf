// The C library's streams (FILE) through which libmdb reads a source: the
// file under such a stream, and streams whose reads are functions of ours.

#ifndef KTVCAT_CONVERSION_PLATFORM_C_STREAM_H_
#define KTVCAT_CONVERSION_PLATFORM_C_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <system_error>

#include "conversion/platform/file_system.h"

namespace ktvcat::platform {

// What the file that `stream` is open on is now (fstat(2) of its descriptor).
std::error_code StatusOfStream(FILE* stream, FileStatus* status);

// Reads into `out` from byte `offset` of the file that `stream` is open on,
// past the stream's buffer and without moving its position as the stream
// sees it: up to out.size() bytes, fewer only at the file's end. `done` is
// set to the bytes read, also when a read fails after some were read.
std::error_code ReadAtStream(FILE* stream, uint64_t offset, std::span<char> out, size_t* done);

// The functions of a read-only stream made by OpenFunctionStream, as
// glibc's fopencookie(3) calls them with the stream's `cookie`.
struct StreamFunctions {
  // Reads up to `length` bytes into `out`: the count read, 0 at the end, -1
  // with errno set on failure.
  ptrdiff_t (*read)(void* cookie, char* out, size_t length);
  // Moves the position as fseek's `whence` says and stores the new position
  // in `offset`: 0, or -1 with errno set.
  int (*seek)(void* cookie, int64_t* offset, int whence);
  // Releases `cookie`: 0, or EOF on failure.
  int (*close)(void* cookie);
};

// A read-only stream whose reads, seeks and close call `functions` with
// `cookie`; closing it calls `functions.close`. Null when this system cannot
// make such a stream or it cannot be made now: then nothing is called and
// `cookie` stays the caller's.
FILE* OpenFunctionStream(void* cookie, const StreamFunctions& functions);

}  // namespace ktvcat::platform

#endif  // KTVCAT_CONVERSION_PLATFORM_C_STREAM_H_

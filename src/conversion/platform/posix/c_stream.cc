/*
 * Bridges stdio streams and the platform's own types. Status and positioned reads go through the
 * stream's descriptor, beneath its buffer, while OpenFunctionStream makes a read-only FILE whose
 * reads, seeks and close call the caller's functions.
 */
#include "conversion/platform/c_stream.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>

#include "conversion/platform/posix/file_status.h"

namespace ktvcat::platform {
namespace {

// What fopencookie hands back to the functions: the caller's cookie and functions.
struct Cookie {
  void* cookie;
  StreamFunctions functions;
};

ssize_t ReadCookie(void* cookie, char* out, size_t length) {
  const auto* own = static_cast<const Cookie*>(cookie);
  return own->functions.read(own->cookie, out, length);
}

int SeekCookie(void* cookie, off64_t* offset, int whence) {
  const auto* own = static_cast<const Cookie*>(cookie);
  // The caller's function takes an int64_t, so the offset passes through a local and is stored
  // back only when the seek succeeded.
  int64_t position = *offset;
  const int result = own->functions.seek(own->cookie, &position, whence);
  if (result == 0) *offset = position;
  return result;
}

int CloseCookie(void* cookie) {
  // Takes ownership back from the stream, so the wrapper is deleted after the caller's close
  // function has run.
  std::unique_ptr<Cookie> own(static_cast<Cookie*>(cookie));
  return own->functions.close(own->cookie);
}

}  // namespace

std::error_code StatusOfStream(FILE* stream, FileStatus* status) {
  struct stat st;
  if (::fstat(fileno(stream), &st) != 0) return {errno, std::generic_category()};
  *status = StatusFromStat(st);
  return {};
}

std::error_code ReadAtStream(FILE* stream, uint64_t offset, std::span<char> out, size_t* done) {
  const int fd = fileno(stream);
  *done = 0;
  while (*done < out.size()) {
    const ssize_t got =
        ::pread(fd, out.data() + *done, out.size() - *done, static_cast<off_t>(offset + *done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return {errno, std::generic_category()};
    }
    // End of file is no error: `done` then stays below out.size().
    if (got == 0) break;
    *done += static_cast<size_t>(got);
  }
  return {};
}

FILE* OpenFunctionStream(void* cookie, const StreamFunctions& functions) {
  auto own = std::unique_ptr<Cookie>(new (std::nothrow) Cookie{cookie, functions});
  // On failure only the wrapper is freed and the close function is not called, so `cookie` stays
  // with the caller.
  if (own == nullptr) return nullptr;
  const cookie_io_functions_t io{ReadCookie, nullptr, SeekCookie, CloseCookie};
  FILE* stream = fopencookie(own.get(), "r", io);
  if (stream != nullptr) own.release();  // closing `stream` deletes it
  return stream;
}

}  // namespace ktvcat::platform

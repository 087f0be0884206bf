/*
 * Swaps a standard stream's descriptor for a memory file and later swaps it back. The constructor
 * sets the members only after every step has worked, so stream_descriptor_ alone tells whether
 * there is anything to undo.
 */
#include "conversion/platform/output_capture.h"

#include <sys/mman.h>
#include <unistd.h>

namespace ktvcat::platform {

OutputCapture::OutputCapture(StandardStream stream) {
  const bool output = stream == StandardStream::kOutput;
  const int fd = output ? STDOUT_FILENO : STDERR_FILENO;
  const int capture =
      memfd_create(output ? "ktvcat-libmdb-stdout" : "ktvcat-libmdb-stderr", MFD_CLOEXEC);
  if (capture < 0) return;
  const int saved = dup(fd);
  if (saved < 0 || dup2(capture, fd) < 0) {
    if (saved >= 0) close(saved);
    close(capture);
    return;
  }
  stream_descriptor_ = fd;
  saved_ = saved;
  capture_ = capture;
}

OutputCapture::~OutputCapture() { Stop(0); }

std::string OutputCapture::Stop(size_t limit) {
  if (stream_descriptor_ < 0) return "";
  // Restored before reading, so that later writes through this descriptor go to the old target.
  dup2(saved_, stream_descriptor_);
  close(saved_);
  const int capture = static_cast<int>(capture_);
  std::string raw;
  char buf[4096];
  off_t offset = 0;
  ssize_t n;
  // pread starts from offset 0, although the writes have moved the file's own position to the end.
  while (raw.size() < limit && (n = pread(capture, buf, sizeof buf, offset)) > 0) {
    raw.append(buf, static_cast<size_t>(n));
    offset += n;
  }
  close(capture);
  stream_descriptor_ = -1;
  saved_ = -1;
  capture_ = -1;
  return raw;
}

}  // namespace ktvcat::platform

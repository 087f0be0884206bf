// The process's standard output and error pointed at a private memory file
// for a while, and what was written to it meanwhile (libmdb's messages).
//
// The redirection is of the process's descriptor, so it catches whatever
// any thread or library writes there (through stdio, iostreams or write(2)).
// Whoever writes through a buffering layer flushes it first.

#ifndef KTVCAT_CONVERSION_PLATFORM_OUTPUT_CAPTURE_H_
#define KTVCAT_CONVERSION_PLATFORM_OUTPUT_CAPTURE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace ktvcat::platform {

enum class StandardStream { kOutput, kError };

class OutputCapture {
 public:
  // Points `stream`'s descriptor at a new memory file (memfd_create(2) and
  // dup2(2)). When that cannot be done, nothing is captured and the stream
  // stays as it was.
  explicit OutputCapture(StandardStream stream);
  // Stop(), the text dropped. Never throws.
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // True while the stream is captured.
  bool active() const { return stream_descriptor_ >= 0; }

  // Points the stream back where it went before and returns the first
  // `limit` bytes written to it meanwhile. "" when nothing was captured or
  // Stop() was called before.
  std::string Stop(size_t limit);

 private:
  int stream_descriptor_ = -1;  // 1 or 2 while captured
  int saved_ = -1;              // where the stream went before
  intptr_t capture_ = -1;       // the memory file
};

}  // namespace ktvcat::platform

#endif  // KTVCAT_CONVERSION_PLATFORM_OUTPUT_CAPTURE_H_

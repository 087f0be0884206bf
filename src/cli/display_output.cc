/*
 * Puts a stream on a duplicate of descriptor 2; if duplicating fails, both pointers stay null and
 * stream() and fd() fall back to `err` and descriptor 2.
 */
#include "cli/display_output.h"

#include "conversion/platform/console.h"

namespace ktvcat::cli {

DisplayOutput::DisplayOutput(std::ostream& err) : err_(err) {
  const int fd = platform::DuplicateDescriptor(platform::kStandardError);
  if (fd < 0) return;
  buffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
}

DisplayOutput::~DisplayOutput() {
  if (stream_) stream_->flush();
}

int DisplayOutput::fd() const { return buffer_ ? buffer_->fd() : platform::kStandardError; }

}  // namespace ktvcat::cli

// Capture of what libmdb prints on the standard streams.
//
// libmdb reports problems by printing to stderr ("offset N is beyond EOF",
// "Unrecognized format.") and returning a failure code or nothing at all;
// on a catalogue property block it does not understand it even dumps the
// block in hex to stdout. While a LibmdbMessages object lives, file
// descriptors 1 and 2 point to private memory files; Take() restores them
// and returns the stderr text, so that a failing libmdb call can quote
// libmdb's own words in its ConversionError instead of scattering them (and
// hex dumps) on the terminal or into a pipe. What went to stdout is dropped.
//
// The redirection is process-wide: whatever another thread prints meanwhile
// is captured too. It is therefore used only around the short opening calls
// (file, catalogue, table definition), never per row, and whatever prints
// while a source is read (a progress display) prints through a duplicate of
// the descriptor, taken before the reading starts.

#ifndef KTVCAT_CONVERSION_ACCESS_LIBMDB_MESSAGES_H_
#define KTVCAT_CONVERSION_ACCESS_LIBMDB_MESSAGES_H_

#include <optional>
#include <string>

#include "conversion/platform/output_capture.h"

namespace ktvcat {

class LibmdbMessages {
 public:
  // Starts capturing stderr, and stdout unless `capture_stdout` is false
  // (for a caller whose own output goes to stdout meanwhile). When the
  // redirection cannot be set up, nothing is captured and the streams stay
  // as they were.
  explicit LibmdbMessages(bool capture_stdout = true);
  // Stops capturing (the text is dropped unless Take() was called).
  ~LibmdbMessages();
  LibmdbMessages(const LibmdbMessages&) = delete;
  LibmdbMessages& operator=(const LibmdbMessages&) = delete;

  // Stops capturing and returns what was printed meanwhile, trimmed, lines
  // joined by "; ". Later calls return "".
  std::string Take();

 private:
  std::optional<platform::OutputCapture> stdout_;
  std::optional<platform::OutputCapture> stderr_;
};

// `message`, followed by " (libmdb: <text>)" when `libmdb_text` is not empty.
std::string WithLibmdbText(const std::string& message, const std::string& libmdb_text);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_LIBMDB_MESSAGES_H_

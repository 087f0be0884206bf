// Capture of what libmdb prints on the standard error stream.
//
// libmdb reports problems by printing to stderr ("offset N is beyond EOF",
// "Unrecognized format.") and returning a failure code or nothing at all.
// While a LibmdbMessages object lives, file descriptor 2 points to a private
// memory file; Take() restores it and returns the text, so that a failing
// libmdb call can quote libmdb's own words in its ConversionError instead of
// scattering them on the terminal.
//
// The redirection is process-wide: whatever another thread prints to stderr
// meanwhile is captured too. It is therefore used only around the short
// opening calls (file, catalogue, table definition), never per row.

#ifndef KTVCAT_CONVERSION_ACCESS_LIBMDB_MESSAGES_H_
#define KTVCAT_CONVERSION_ACCESS_LIBMDB_MESSAGES_H_

#include <string>

namespace ktvcat {

class LibmdbMessages {
 public:
  // Starts capturing. When the redirection cannot be set up, nothing is
  // captured and stderr stays as it was.
  LibmdbMessages();
  // Stops capturing (the text is dropped unless Take() was called).
  ~LibmdbMessages();
  LibmdbMessages(const LibmdbMessages&) = delete;
  LibmdbMessages& operator=(const LibmdbMessages&) = delete;

  // Stops capturing and returns what was printed meanwhile, trimmed, lines
  // joined by "; ". Later calls return "".
  std::string Take();

 private:
  int saved_stderr_ = -1;
  int capture_ = -1;
};

// `message`, followed by " (libmdb: <text>)" when `libmdb_text` is not empty.
std::string WithLibmdbText(const std::string& message, const std::string& libmdb_text);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_LIBMDB_MESSAGES_H_

// Where a progress display writes: stderr, through a descriptor of its own.
//
// While a source is read, libmdb's messages are caught by pointing the
// process's descriptor 2 at a memory file for a moment (LibmdbMessages), on
// whichever thread opens a table. A display thread that wrote through
// descriptor 2 meanwhile would have its line caught with them and never
// shown. A duplicate of the descriptor, taken before the run starts, still
// reaches the terminal, file or pipe that stderr was.

#ifndef KTVCAT_CLI_DISPLAY_OUTPUT_H_
#define KTVCAT_CLI_DISPLAY_OUTPUT_H_

#include <ext/stdio_filebuf.h>
#include <memory>
#include <ostream>

namespace ktvcat::cli {

class DisplayOutput {
 public:
  // Duplicates descriptor 2. When that fails (no descriptor left), the
  // display writes to `err` itself, as it would without this object.
  explicit DisplayOutput(std::ostream& err);
  // Flushes and closes the duplicate.
  ~DisplayOutput();
  DisplayOutput(const DisplayOutput&) = delete;
  DisplayOutput& operator=(const DisplayOutput&) = delete;

  std::ostream& stream() { return stream_ ? *stream_ : err_; }
  // The descriptor the display writes to, for the width of its terminal.
  int fd() const;

 private:
  std::ostream& err_;
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer_;  // owns the duplicate
  std::unique_ptr<std::ostream> stream_;
};

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_DISPLAY_OUTPUT_H_

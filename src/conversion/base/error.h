// The one exception type of the conversion library.
//
// Every failure that a user can act on leaves the library as a ConversionError
// whose what() says what failed (file, table, row, column) and why, keeping
// libmdb's and SQLite's own texts. The window and the command line print it.

#ifndef KTVCAT_CONVERSION_BASE_ERROR_H_
#define KTVCAT_CONVERSION_BASE_ERROR_H_

#include <stdexcept>
#include <string>

namespace ktvcat {

class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A job stopped on request (the window closed, Ctrl-C). Ends the job like a failure.
class CancelledError : public ConversionError {
 public:
  CancelledError() : ConversionError("the conversion was cancelled") {}
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_BASE_ERROR_H_

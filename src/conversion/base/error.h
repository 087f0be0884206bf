// The one exception type of the conversion library.
//
// Every failure that a user can act on leaves the library as a ConversionError
// whose what() says what failed (file, table, row, column) and why, keeping
// libmdb's and SQLite's own texts. The window and the command line print it.
// Its kind() sorts the failure into what a user would do about it, so that a
// front end can explain it in its own language without reading the text.

#ifndef KTVCAT_CONVERSION_BASE_ERROR_H_
#define KTVCAT_CONVERSION_BASE_ERROR_H_

#include <stdexcept>
#include <string>
#include <system_error>

#include "conversion/platform/system_error.h"

namespace ktvcat {

enum class ErrorKind {
  kOther,
  kSourceUnreadable,         // the source is missing, a folder, or cannot be read
  kNotAccessFile,            // the source is not an Access database
  kPasswordProtected,        // the source is protected by a password or encrypted
  kMissingTableOrColumn,     // a table or column of the copy plan is not in the source
  kDuplicateSongCode,        // two songs with the same code
  kTargetFolderNotWritable,  // no catalogue can be created in the target's folder
  kTargetNotReplaceable,     // the finished catalogue cannot take the target's place
  kDiskFull,                 // the target's disk is full
  kSourceChanged,            // the source file changed while it was read
  kCancelled,                // the run was stopped on request
  kDuplicateCode,            // two rows of a lookup table (languages, types) with the same code
  kUnusableColumnType,       // a column read by the conversion is stored with a type it cannot use
  kUnreadableValue,          // a value of the source cannot be read as the conversion needs it
  kSourceDamaged,            // the source's pages or rows are damaged
};

// Whether a failure of this kind concerns a whole file (the source cannot be
// opened at all), so that its message names the file and no table or row.
inline bool IsFileLevelKind(ErrorKind kind) {
  return kind == ErrorKind::kSourceUnreadable || kind == ErrorKind::kNotAccessFile ||
         kind == ErrorKind::kPasswordProtected;
}

class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(const std::string& message, ErrorKind kind = ErrorKind::kOther)
      : std::runtime_error(message), kind_(kind) {}

  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

// The kind of any exception: a ConversionError's own, kOther for the rest.
inline ErrorKind KindOf(const std::exception& error) {
  const auto* conversion = dynamic_cast<const ConversionError*>(&error);
  return conversion != nullptr ? conversion->kind() : ErrorKind::kOther;
}

// kDiskFull when `error` says the disk or the quota is full, kOther otherwise.
inline ErrorKind KindOfSystemError(const std::error_code& error) {
  return platform::IsDiskFull(error) ? ErrorKind::kDiskFull : ErrorKind::kOther;
}

// A job stopped on request (the window closed, Ctrl-C). Ends the job like a failure.
class CancelledError : public ConversionError {
 public:
  CancelledError() : ConversionError("the conversion was cancelled", ErrorKind::kCancelled) {}
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_BASE_ERROR_H_

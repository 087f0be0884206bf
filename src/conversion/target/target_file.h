// What a run may replace at the target path, checked before any work.
//
// A run replaces a regular file, or the regular file a symbolic link names
// (the link stays a link). Anything else that exists there (a device, a
// FIFO, a socket, a folder, a dangling or looping link) is refused with a
// message that says what it is, because renaming a file over it would
// destroy it (as root, over /dev/null or /dev/stdout) and report success.
// A regular file that is not an SQLite database is refused too unless the
// caller says to replace it: SOURCE and TARGET are easily swapped. A link in
// a sticky folder that everyone may write (/tmp, a shared drop folder) is
// followed only when it belongs to the folder's owner or to this user, as
// the kernel's protected_symlinks rule has it, whatever the system's setting.

#ifndef KTVCAT_CONVERSION_TARGET_TARGET_FILE_H_
#define KTVCAT_CONVERSION_TARGET_TARGET_FILE_H_

#include <string>
#include <system_error>

#include "conversion/base/error.h"

namespace ktvcat {

// An existing target that is not an SQLite database, left alone.
class NotACatalogueError : public ConversionError {
 public:
  using ConversionError::ConversionError;
};

// The file a run writes for the target path `target`: `target` itself, or
// the regular file its symbolic links lead to. Throws ConversionError naming
// what is there when it exists and is not a regular file or a link to one,
// when a link on the way belongs to another user in a shared folder, and
// when a name in the path or the path itself is longer than the system
// takes. Touches nothing.
std::string FileToReplace(const std::string& target);

// What the start of the file at `path` says: whether it is an SQLite
// database (SQLite's 16-byte header, "SQLite format 3" and a zero byte).
enum class SqliteFileKind {
  kMissing,
  kNotARegularFile,  // never opened, so that a FIFO cannot block
  kEmpty,
  kSqliteDatabase,
  kOther,        // a regular file that does not start with the header
  kUnreachable,  // the file cannot be looked at, for another reason than a missing file
  kUnreadable,   // the file could not be opened or read
};

// Sorts the file at `path` by its start. `error` is set for kUnreachable and
// kUnreadable and cleared otherwise. Never blocks.
SqliteFileKind SqliteKindOf(const std::string& path, std::error_code& error);

// True when `path` is a regular file that starts with SQLite's header.
bool IsSqliteDatabase(const std::string& path);

// True when the regular file at `path` is empty or starts with SQLite's
// 16-byte header ("SQLite format 3" and a zero byte). False for a missing
// file, a file that cannot be read and anything but a regular file (a FIFO
// is never opened, so this never blocks).
bool IsSqliteDatabaseOrEmpty(const std::string& path);

// Throws NotACatalogueError when `file` (the result of FileToReplace) exists
// and is neither an SQLite database nor empty (the message says that it is
// left alone), ConversionError when it cannot be read to tell.
void CheckReplacesOnlyACatalogue(const std::string& target, const std::string& file);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_TARGET_TARGET_FILE_H_

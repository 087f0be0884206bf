// What SQLite keeps beside a database file, settled before a new catalogue
// takes the file's name.
//
// SQLite finds a database's write-ahead log ("<file>-wal", with its index
// "<file>-shm") and rollback journal ("<file>-journal") by name
// (file_names.h). A reader that opens a file and finds a log or a hot journal
// beside it applies that to the file, whatever file wrote it. So before a run
// renames a new catalogue over an old one, whatever an earlier writer of the
// old file left there (a log with frames not yet copied back, the journal of
// a writer that crashed) must be gone, and gone on the disk, or a crash after
// the rename could bring it back beside the new catalogue. Moving it aside
// would not do: the old catalogue needs its hot journal (or its log's
// committed frames) until the new one is in place. So SQLite settles the old
// file as it does for any reader: it rolls a hot journal back into the file,
// or copies the log's frames into it and removes the log, and the file is
// complete on its own; only then is it replaced.

#ifndef KTVCAT_CONVERSION_TARGET_SIDE_FILES_H_
#define KTVCAT_CONVERSION_TARGET_SIDE_FILES_H_

#include <string>

namespace ktvcat {

// Leaves no SQLite side file beside `target` (the file a run replaces), with
// the removals flushed to the disk, and the file at `target` the complete
// catalogue a reader saw there before. When there are side files:
//   - an SQLite database at `target` is opened and closed with SQLite, which
//     rolls back a hot journal or checkpoints and removes a log; what SQLite
//     leaves that no reader would apply (a journal that is not hot, an index
//     without its log) is removed;
//   - with no file, or an empty one, at `target` they belong to no database
//     and are removed, as SQLite removes them beside an empty file.
// Call it under the target's lock. Throws ConversionError, touching nothing
// more, when a side file's name holds something other than a regular file,
// when the file at `target` is not an SQLite database (its journal could be
// applied to the new file, and SQLite cannot settle it), when SQLite cannot
// open or settle the old catalogue, and when a log is still there afterwards
// (another program has the catalogue open).
void SettleSideFiles(const std::string& target);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_TARGET_SIDE_FILES_H_

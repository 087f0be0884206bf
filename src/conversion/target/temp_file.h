// The private file a run builds the catalogue in, beside the target.
//
// Each run creates a file of its own, exclusively and under a name with a
// random part, ".<target name>.ktvcat-partial-<8 letters or digits>"
// (file_names.h),
// readable by its owner only while it is built. Only a complete catalogue is
// published: it gets the old target's permission bits (and its owner and
// group when the process may change them) and is renamed over the target in
// one step. Files of that pattern left by killed runs are removed by the next
// run into the same target, under the target's lock (target_lock.h), so that
// a run never removes the file of a run still under way.

#ifndef KTVCAT_CONVERSION_TARGET_TEMP_FILE_H_
#define KTVCAT_CONVERSION_TARGET_TEMP_FILE_H_

#include <cstddef>
#include <string>

#include "conversion/platform/file.h"

namespace ktvcat {

// The longest path, in bytes, that SQLite opens a database by (its path
// buffer less the room it keeps for the names of its side files).
size_t LongestSqlitePath();

class TemporaryFile {
 public:
  // Creates a new, empty file for `target` in its folder, mode 0600. Throws
  // ConversionError when it cannot, or when its path is too long for SQLite.
  explicit TemporaryFile(const std::string& target);
  // Removes the file unless it was published. Never throws.
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& path() const { return path_; }

  // Gives the file the permission bits of the file at `target` (and its
  // owner and group when the process may), or, for a new target, the mode a
  // new file gets (0644 less the umask); flushes it to the disk, renames it
  // over `target` and flushes the folder. The old file's journal and
  // write-ahead log, if any, are first applied to it by SQLite and gone from
  // the disk (side_files.h), so that a crash at any moment leaves the old
  // catalogue or the new one. Whoever writes the file (SQLite) must have
  // closed it; call it under the target's lock. Throws ConversionError.
  void Publish(const std::string& target);

 private:
  std::string path_;
  platform::File file_;
  bool published_ = false;
};

// Removes what killed runs left beside `target`: regular files whose names
// are exactly temporary names for `target` (file_names.h) and that belong to
// the user this process acts as, whatever they hold (a catalogue half
// written, zeros where its first page never reached the disk, an old journal
// that earlier versions set aside under such a name); never the file `keep`
// (the source, whatever its name), nor a link, a folder or another user's
// file. Only under the target's lock, which protects a live run's files. A
// file that cannot be removed is left where it is. Returns how many were
// removed.
int RemoveStaleTemporaryFiles(const std::string& target, const std::string& keep);

// Flushes the file or folder at `path` to the disk. Throws ConversionError.
void SyncToDisk(const std::string& path);

// Renames `from` over `to` in one step (same folder). Throws ConversionError.
void ReplaceFile(const std::string& from, const std::string& to);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_TARGET_TEMP_FILE_H_

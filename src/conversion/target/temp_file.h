// The private file a run builds the catalogue in, beside the target.
//
// Each run creates a file of its own, exclusively (O_EXCL) and under a name
// with a random part, ".<target name>.ktvcat-partial-<8 letters or digits>",
// readable by its owner only while it is built. Only a complete catalogue is
// published: it gets the old target's permission bits (and its owner and
// group when the process may change them) and is renamed over the target in
// one step. Files of that pattern left by killed runs are removed by the next
// run into the same target, under the target's lock (target_lock.h), so that
// a run never removes the file of a run still under way.

#ifndef KTVCAT_CONVERSION_TARGET_TEMP_FILE_H_
#define KTVCAT_CONVERSION_TARGET_TEMP_FILE_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace ktvcat {

// The folder `path` lies in ("." for a bare file name).
std::filesystem::path FolderOf(const std::filesystem::path& path);

// The part of the names beside `target` that stands for it: its file name,
// cut at a character boundary where needed so that the longest name built
// from it (".<stem>.ktvcat-partial-XXXXXXXX") still fits in 255 bytes, and
// then ended by "~" and a hash of the whole name, so that names that are cut
// to the same start still have stems of their own.
std::string NameStemFor(const std::filesystem::path& target);

// True when the bare file name `name` is one of the temporary names of runs
// into `target`.
bool IsTemporaryNameFor(const std::filesystem::path& target, std::string_view name);

// The longest path, in bytes, that SQLite opens a database by (its path
// buffer less the room it keeps for the names of its side files).
size_t LongestSqlitePath();

class TemporaryFile {
 public:
  // Creates a new, empty file for `target` in its folder, mode 0600. Throws
  // ConversionError when it cannot, or when its path is too long for SQLite.
  explicit TemporaryFile(const std::filesystem::path& target);
  // Removes the file unless it was published. Never throws.
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Gives the file the permission bits of the file at `target` (and its
  // owner and group when the process may), or, for a new target, the mode a
  // new file gets (0644 less the umask); flushes it to the disk, renames it
  // over `target` and flushes the folder. The old file's journal and
  // write-ahead log, if any, are removed with it (side_files.h). Whoever writes the file (SQLite)
  // must have closed it. Throws ConversionError.
  void Publish(const std::filesystem::path& target);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool published_ = false;
};

// Removes what killed runs left beside `target`: regular files whose names
// are temporary names for `target` and that are empty or an SQLite database,
// never the file `keep` (the source, whatever its name). Only under the
// target's lock. A file that cannot be removed is left where it is. Returns
// how many were removed.
int RemoveStaleTemporaryFiles(const std::filesystem::path& target,
                              const std::filesystem::path& keep);

// Flushes the file or folder at `path` to the disk (fsync). Throws ConversionError.
void SyncToDisk(const std::filesystem::path& path);

// Renames `from` over `to` in one step (same folder). Throws ConversionError.
void ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_TARGET_TEMP_FILE_H_

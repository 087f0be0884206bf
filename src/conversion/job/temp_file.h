// The private file a run builds the catalogue in: beside the target, under a
// name of its own (".<target name>.ktvcat-partial"), renamed over the target
// only when the catalogue is complete. A file of that exact name can only be
// left behind by a run that was killed; the next run into the same target
// removes it.

#ifndef KTVCAT_CONVERSION_JOB_TEMP_FILE_H_
#define KTVCAT_CONVERSION_JOB_TEMP_FILE_H_

#include <filesystem>

namespace ktvcat {

// The temporary file's path for `target` (which must name a file).
std::filesystem::path TemporaryPathFor(const std::filesystem::path& target);

// The folder `path` lies in ("." for a bare file name).
std::filesystem::path FolderOf(const std::filesystem::path& path);

// Removes the file at `path` and SQLite's journal beside it ("-journal"),
// when they exist. Throws ConversionError when one exists and cannot be removed.
void RemoveFileAndJournal(const std::filesystem::path& path);

// Removes the temporary file and its journal when it goes out of scope,
// unless Release() was called (after the rename). Never throws.
class TemporaryFileGuard {
 public:
  explicit TemporaryFileGuard(std::filesystem::path path) : path_(std::move(path)) {}
  ~TemporaryFileGuard();
  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

  void Release() { released_ = true; }

 private:
  std::filesystem::path path_;
  bool released_ = false;
};

// Flushes the file or folder at `path` to the disk (fsync). Throws ConversionError.
void SyncToDisk(const std::filesystem::path& path);

// Renames `from` over `to` in one step (same folder). Throws ConversionError.
void ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_TEMP_FILE_H_

/*
 * Names, removes, flushes and renames files through POSIX calls, turning a failure into a
 * ConversionError whose kind sorts the cause; only the guard's destructor ignores failures, as it
 * must not throw. The temporary name stays in the target's folder because rename cannot cross file
 * systems.
 */
#include "conversion/job/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "conversion/base/error.h"

namespace ktvcat {
namespace {

constexpr const char* kTemporarySuffix = ".ktvcat-partial";
constexpr const char* kJournalSuffix = "-journal";

std::string ErrnoText(int error) { return std::generic_category().message(error); }

void RemoveIfPresent(const std::filesystem::path& path) {
  // A file that is already gone counts as removed.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    throw ConversionError(
        "cannot remove the unfinished catalogue " + path.string() + ": " + ErrnoText(errno),
        ErrorKind::kTargetFolderNotWritable);
  }
}

}  // namespace

std::filesystem::path TemporaryPathFor(const std::filesystem::path& target) {
  return target.parent_path() / ("." + target.filename().string() + kTemporarySuffix);
}

// The parent of a bare "songs.db" is an empty path, which open() would refuse; "." names the same
// folder.
std::filesystem::path FolderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

void RemoveFileAndJournal(const std::filesystem::path& path) {
  RemoveIfPresent(path);
  RemoveIfPresent(path.string() + kJournalSuffix);
}

TemporaryFileGuard::~TemporaryFileGuard() {
  if (released_) return;
  ::unlink(path_.c_str());
  ::unlink((path_.string() + kJournalSuffix).c_str());
}

void SyncToDisk(const std::filesystem::path& path) {
  // Reading is enough for fsync, and a folder cannot be opened for writing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    throw ConversionError("cannot open " + path.string() + " to flush it: " + ErrnoText(error),
                          KindOfSystemError(error));
  }
  const int result = ::fsync(fd);
  // Copied before close(), which may overwrite errno; the value counts only when fsync failed.
  const int error = errno;
  ::close(fd);
  if (result != 0) {
    throw ConversionError("cannot flush " + path.string() + " to the disk: " + ErrnoText(error),
                          KindOfSystemError(error));
  }
}

void ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    throw ConversionError(
        "cannot replace " + to.string() + " by the new catalogue: " + ErrnoText(error),
        error == ENOSPC || error == EDQUOT ? ErrorKind::kDiskFull
                                           : ErrorKind::kTargetNotReplaceable);
  }
}

}  // namespace ktvcat

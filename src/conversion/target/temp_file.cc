#include "conversion/target/temp_file.h"

#include <system_error>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/platform/file_system.h"
#include "conversion/platform/path.h"
#include "conversion/sqlite/sqlite_database.h"
#include "conversion/target/file_names.h"
#include "conversion/target/side_files.h"
#include "conversion/target/target_file.h"

namespace ktvcat {
namespace {

// Room SQLite keeps in its path buffer beyond the database's own path, for the
// "-journal" it may append: with a 512-byte buffer a 504-byte path opens, a
// 505-byte one does not (SQLite 3.40).
constexpr size_t kSqlitePathReserve = 8;
constexpr uint32_t kNewFileMode = 0644;  // what SQLite gives a file it creates
constexpr uint32_t kPrivateFileMode = 0600;

// Gives `file` the mode (and, when allowed, the owner and group) of the file
// at `target`, or the mode of a new file when there is none.
void TakeOverAttributes(const platform::File& file, const std::string& temporary,
                        const std::string& target) {
  platform::FileStatus old;
  uint32_t mode;
  if (!platform::StatusOf(target, platform::Links::kFollow, &old)) {
    // Owner first: changing it clears the set-user-ID and set-group-ID bits.
    if (file.SetOwner(old.owner, old.group)) {
      // Not allowed to give the file away: keep at least the group when we belong to it.
      (void)file.SetGroup(old.group);
    }
    mode = old.mode;
  } else {
    mode = kNewFileMode & ~platform::CurrentUmask();
  }
  if (const std::error_code error = file.SetMode(mode)) {
    throw ConversionError(
        "cannot set the permissions of the new catalogue " + temporary + ": " + error.message(),
        ErrorKind::kTargetNotReplaceable);
  }
}

}  // namespace

size_t LongestSqlitePath() {
  const size_t buffer = SqliteLongestPathname();
  return buffer > kSqlitePathReserve ? buffer - kSqlitePathReserve : 0;
}

TemporaryFile::TemporaryFile(const std::string& target) {
  const std::string folder = platform::FolderOf(target);
  // SQLite opens the file by its absolute path with links resolved.
  std::error_code error;
  const std::string real_folder = platform::CanonicalPath(folder, error);
  const size_t length = (error ? platform::AbsolutePath(folder) : real_folder).size() + 1 +
                        TemporaryNameLength(target);
  if (length > LongestSqlitePath()) {
    throw ConversionError(
        "cannot write the catalogue " + target + ": its path is " + std::to_string(length) +
        " bytes long with the name it is built under, and SQLite opens files "
        "by paths of at most " +
        std::to_string(LongestSqlitePath()) + " bytes; choose a folder with a shorter path");
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = TemporaryPathFor(target, RandomNamePart());
    const std::error_code created = platform::File::CreateNew(candidate, kPrivateFileMode, &file_);
    if (!created) {
      path_ = candidate;
      return;
    }
    if (created != std::errc::file_exists) {
      throw ConversionError("cannot create the temporary file " + candidate +
                                " for the catalogue: " + created.message(),
                            platform::IsDiskFull(created) ? ErrorKind::kDiskFull
                                                          : ErrorKind::kTargetFolderNotWritable);
    }
  }
  throw ConversionError("cannot create a temporary file for the catalogue in " + folder +
                        ": every name tried exists");
}

TemporaryFile::~TemporaryFile() {
  if (!published_ && !path_.empty()) (void)platform::RemoveFile(path_);
  file_.Close();
}

void TemporaryFile::Publish(const std::string& target) {
  TakeOverAttributes(file_, path_, target);
  if (const std::error_code error = file_.SyncToDisk()) {
    throw ConversionError("cannot flush " + path_ + " to the disk: " + error.message(),
                          KindOfSystemError(error));
  }
  // Whatever SQLite kept beside the old file must not be applied to ours:
  // SQLite applies it to the old file, and its removal is on the disk
  // before the rename.
  SettleSideFiles(target);
  ReplaceFile(path_, target);
  published_ = true;
  file_.Close();
  SyncToDisk(platform::FolderOf(target));
}

int RemoveStaleTemporaryFiles(const std::string& target, const std::string& keep) {
  const std::string folder = platform::FolderOf(target);
  std::vector<std::string> names;
  if (platform::ListFolder(folder, &names)) return 0;
  platform::FileStatus kept;
  const bool have_kept = !platform::StatusOf(keep, platform::Links::kFollow, &kept);
  int removed = 0;
  for (const std::string& name : names) {
    if (!IsTemporaryNameFor(target, name)) continue;
    const std::string path = platform::JoinPath(folder, name);
    platform::FileStatus info;
    if (platform::StatusOf(path, platform::Links::kDoNotFollow, &info) ||
        info.type != platform::FileType::kRegular) {
      continue;
    }
    if (have_kept && info.identity.device == kept.identity.device &&
        info.identity.inode == kept.identity.inode) {
      continue;
    }
    // Whatever its content: a run may have died before the file's first
    // page reached the disk, or left an old journal set aside under this name.
    if (info.owner != platform::CurrentUser()) continue;
    if (!platform::RemoveFile(path)) ++removed;
  }
  return removed;
}

void SyncToDisk(const std::string& path) {
  platform::File file;
  if (const std::error_code error = platform::File::OpenToSync(path, &file)) {
    throw ConversionError("cannot open " + path + " to flush it: " + error.message(),
                          KindOfSystemError(error));
  }
  if (const std::error_code error = file.SyncToDisk()) {
    throw ConversionError("cannot flush " + path + " to the disk: " + error.message(),
                          KindOfSystemError(error));
  }
}

void ReplaceFile(const std::string& from, const std::string& to) {
  if (const std::error_code error = platform::RenameOver(from, to)) {
    throw ConversionError(
        "cannot replace " + to + " by the new catalogue: " + error.message(),
        platform::IsDiskFull(error) ? ErrorKind::kDiskFull : ErrorKind::kTargetNotReplaceable);
  }
}

}  // namespace ktvcat

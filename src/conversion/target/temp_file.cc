#include "conversion/target/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

#include "conversion/base/error.h"
#include "conversion/sqlite/sqlite_database.h"
#include "conversion/target/side_files.h"
#include "conversion/target/target_file.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporaryInfix = ".ktvcat-partial-";
// The name a run used before each run had a file of its own.
constexpr std::string_view kSingleTemporarySuffix = ".ktvcat-partial";
constexpr size_t kRandomLength = 8;
constexpr std::string_view kRandomAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Room SQLite keeps in its path buffer beyond the database's own path, for the
// "-journal" it may append: with a 512-byte buffer a 504-byte path opens, a
// 505-byte one does not (SQLite 3.40).
constexpr size_t kSqlitePathReserve = 8;
constexpr mode_t kNewFileMode = 0644;  // what SQLite gives a file it creates

std::string ErrnoText(int error) { return std::generic_category().message(error); }

std::string RandomPart() {
  std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, kRandomAlphabet.size() - 1);
  std::string part;
  for (size_t i = 0; i < kRandomLength; ++i) part += kRandomAlphabet[pick(random)];
  return part;
}

// The process's umask, read without changing it (umask(2) would change it
// for every thread for a moment). 022 when /proc does not say.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

// Gives the file on `fd` the mode (and, when allowed, the owner and group)
// of the file at `target`, or the mode of a new file when there is none.
void TakeOverAttributes(int fd, const fs::path& temporary, const fs::path& target) {
  struct stat old;
  mode_t mode;
  if (::stat(target.c_str(), &old) == 0) {
    // Owner first: changing it clears the set-user-ID and set-group-ID bits.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Not allowed to give the file away: keep at least the group when we belong to it.
      (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    mode = old.st_mode & 07777;
  } else {
    mode = kNewFileMode & ~CurrentUmask();
  }
  if (::fchmod(fd, mode) != 0) {
    throw ConversionError("cannot set the permissions of the new catalogue " + temporary.string() +
                              ": " + ErrnoText(errno),
                          ErrorKind::kTargetNotReplaceable);
  }
}

}  // namespace

fs::path FolderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

std::string NameStemFor(const fs::path& target) {
  const std::string name = target.filename().string();
  const size_t longest = NAME_MAX - 1 - kTemporaryInfix.size() - kRandomLength;
  if (name.size() <= longest) return name;
  // Cut, and told apart from the other names cut to the same start by a
  // hash of the whole name (FNV-1a), so that two long targets never share a
  // lock or each other's temporary files.
  uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : name) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  }
  char mark[18];
  std::snprintf(mark, sizeof mark, "~%016llx", static_cast<unsigned long long>(hash));
  size_t cut = longest - (sizeof mark - 1);
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;
  return name.substr(0, cut) + mark;
}

bool IsTemporaryNameFor(const fs::path& target, std::string_view name) {
  const std::string own = "." + target.filename().string() + std::string(kSingleTemporarySuffix);
  if (name == own) return true;
  const std::string prefix = "." + NameStemFor(target) + std::string(kTemporaryInfix);
  if (name.size() != prefix.size() + kRandomLength || name.substr(0, prefix.size()) != prefix) {
    return false;
  }
  return name.substr(prefix.size()).find_first_not_of(kRandomAlphabet) == std::string_view::npos;
}

size_t LongestSqlitePath() {
  const size_t buffer = SqliteLongestPathname();
  return buffer > kSqlitePathReserve ? buffer - kSqlitePathReserve : 0;
}

TemporaryFile::TemporaryFile(const fs::path& target) {
  const fs::path folder = FolderOf(target);
  const std::string prefix = "." + NameStemFor(target) + std::string(kTemporaryInfix);
  // SQLite opens the file by its absolute path with links resolved.
  std::error_code error;
  const fs::path real_folder = fs::canonical(folder, error);
  const size_t length = (error ? fs::absolute(folder) : real_folder).string().size() + 1 +
                        prefix.size() + kRandomLength;
  if (length > LongestSqlitePath()) {
    throw ConversionError("cannot write the catalogue " + target.string() + ": its path is " +
                          std::to_string(length) +
                          " bytes long with the name it is built under, and SQLite opens files "
                          "by paths of at most " +
                          std::to_string(LongestSqlitePath()) +
                          " bytes; choose a folder with a shorter path");
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = folder / (prefix + RandomPart());
    const int fd =
        ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      path_ = candidate;
      fd_ = fd;
      return;
    }
    if (errno != EEXIST) {
      const int error = errno;
      throw ConversionError("cannot create the temporary file " + candidate.string() +
                                " for the catalogue: " + ErrnoText(error),
                            error == ENOSPC || error == EDQUOT
                                ? ErrorKind::kDiskFull
                                : ErrorKind::kTargetFolderNotWritable);
    }
  }
  throw ConversionError("cannot create a temporary file for the catalogue in " + folder.string() +
                        ": every name tried exists");
}

TemporaryFile::~TemporaryFile() {
  if (!published_) ::unlink(path_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

void TemporaryFile::Publish(const fs::path& target) {
  TakeOverAttributes(fd_, path_, target);
  if (::fsync(fd_) != 0) {
    const int error = errno;
    throw ConversionError("cannot flush " + path_.string() + " to the disk: " + ErrnoText(error),
                          KindOfSystemError(error));
  }
  // Whatever SQLite kept beside the old file must not be applied to ours.
  SideFilesAside old_side_files(target);
  ReplaceFile(path_, target);
  old_side_files.Discard();
  published_ = true;
  ::close(fd_);
  fd_ = -1;
  SyncToDisk(FolderOf(target));
}

int RemoveStaleTemporaryFiles(const fs::path& target, const fs::path& keep) {
  const fs::path folder = FolderOf(target);
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return 0;
  struct stat kept;
  const bool have_kept = ::stat(keep.c_str(), &kept) == 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(directory)) {
    if (!IsTemporaryNameFor(target, entry->d_name)) continue;
    const fs::path path = folder / entry->d_name;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (have_kept && info.st_dev == kept.st_dev && info.st_ino == kept.st_ino) continue;
    if (!IsSqliteDatabaseOrEmpty(path)) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(directory);
  return removed;
}

void SyncToDisk(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    throw ConversionError("cannot open " + path.string() + " to flush it: " + ErrnoText(error),
                          KindOfSystemError(error));
  }
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0) {
    throw ConversionError("cannot flush " + path.string() + " to the disk: " + ErrnoText(error),
                          KindOfSystemError(error));
  }
}

void ReplaceFile(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    throw ConversionError(
        "cannot replace " + to.string() + " by the new catalogue: " + ErrnoText(error),
        error == ENOSPC || error == EDQUOT ? ErrorKind::kDiskFull
                                           : ErrorKind::kTargetNotReplaceable);
  }
}

}  // namespace ktvcat

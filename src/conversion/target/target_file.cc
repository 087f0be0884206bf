#include "conversion/target/target_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "conversion/base/error.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSqliteHeader("SQLite format 3\0", 16);

[[noreturn]] void Refuse(const std::string& target, const std::string& why) {
  throw ConversionError("cannot write the catalogue " + target + ": " + why);
}

// "a FIFO (named pipe)", "a character device", ...; empty for a regular file.
std::string KindOf(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

void CheckLengths(const std::string& target) {
  for (const fs::path& part : fs::path(target)) {
    const size_t length = part.native().size();
    if (length > NAME_MAX) {
      Refuse(target, "the name \"" + part.string().substr(0, 40) + "...\" is " +
                         std::to_string(length) + " bytes long; a file name holds at most " +
                         std::to_string(NAME_MAX) + " bytes");
    }
  }
  if (target.size() >= PATH_MAX) {
    Refuse(target, "the path is " + std::to_string(target.size()) +
                       " bytes long; the system takes paths of at most " +
                       std::to_string(PATH_MAX - 1) + " bytes");
  }
}

// Refuses the link at `link` (owned by `link_owner`) when it lies in a
// sticky folder that everyone may write and belongs to neither the folder's
// owner nor this user: anyone can plant a link there, so following it would
// let them choose what this run (as root, too) replaces. The kernel's
// protected_symlinks rule, kept whatever the system's setting.
void RefuseForeignLinkInSharedFolder(const std::string& target, const fs::path& link,
                                     uid_t link_owner) {
  const fs::path folder = link.has_parent_path() ? link.parent_path() : fs::path(".");
  struct stat folder_info;
  if (::stat(folder.c_str(), &folder_info) != 0) return;
  const bool shared = (folder_info.st_mode & S_ISVTX) != 0 && (folder_info.st_mode & S_IWOTH) != 0;
  if (!shared || link_owner == folder_info.st_uid || link_owner == ::geteuid()) return;
  Refuse(target, "the symbolic link " + link.string() + " belongs to another user (uid " +
                     std::to_string(link_owner) + ") and lies in the shared folder " +
                     folder.string() +
                     " (sticky, writable by everyone), so it is not followed; remove it or "
                     "give a path without it");
}

// Applies RefuseForeignLinkInSharedFolder to each link of the chain that starts at `target`.
void CheckLinkChain(const std::string& target) {
  fs::path at = target;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info;
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return;
    RefuseForeignLinkInSharedFolder(target, at, info.st_uid);
    std::error_code error;
    const fs::path next = fs::read_symlink(at, error);
    if (error) return;
    at = next.is_absolute() ? next : (at.has_parent_path() ? at.parent_path() : ".") / next;
  }
}

}  // namespace

fs::path FileToReplace(const std::string& target) {
  CheckLengths(target);
  struct stat link_info;
  if (::lstat(target.c_str(), &link_info) != 0) {
    // Nothing there (a new catalogue), or a folder on the way that cannot be
    // reached: the folder checks that follow say which.
    return target;
  }
  if (!S_ISLNK(link_info.st_mode)) {
    if (const std::string kind = KindOf(link_info.st_mode); !kind.empty()) {
      Refuse(target, "it is " + kind + ", not a file");
    }
    return target;
  }
  CheckLinkChain(target);
  std::error_code error;
  const fs::path link_target = fs::read_symlink(target, error);
  struct stat info;
  if (::stat(target.c_str(), &info) != 0) {
    const int cause = errno;
    if (cause == ENOENT) {
      Refuse(target, "it is a symbolic link to " + link_target.string() +
                         ", which does not exist (a dangling link)");
    }
    if (cause == ELOOP) Refuse(target, "it is a symbolic link that loops");
    Refuse(target, "cannot follow the symbolic link: " + std::string(std::strerror(cause)));
  }
  if (const std::string kind = KindOf(info.st_mode); !kind.empty()) {
    Refuse(target,
           "it is a symbolic link to " + kind + " (" + link_target.string() + "), not to a file");
  }
  const fs::path resolved = fs::canonical(target, error);
  if (error) Refuse(target, "cannot follow the symbolic link: " + error.message());
  return resolved;
}

SqliteFileKind SqliteKindOf(const fs::path& path, std::error_code& error) {
  error.clear();
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return SqliteFileKind::kMissing;
    error.assign(errno, std::generic_category());
    return SqliteFileKind::kUnreachable;
  }
  if (!S_ISREG(info.st_mode)) return SqliteFileKind::kNotARegularFile;
  if (info.st_size == 0) return SqliteFileKind::kEmpty;
  // Only a regular file is opened, and without blocking: a FIFO put there
  // after the stat would otherwise hold open(2) until somebody writes it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error.assign(errno, std::generic_category());
    return SqliteFileKind::kUnreadable;
  }
  char header[16];
  size_t got = 0;
  while (got < sizeof header) {
    const ssize_t n = ::read(fd, header + got, sizeof header - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error.assign(errno, std::generic_category());
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (error) return SqliteFileKind::kUnreadable;
  return std::string_view(header, got) == kSqliteHeader ? SqliteFileKind::kSqliteDatabase
                                                        : SqliteFileKind::kOther;
}

bool IsSqliteDatabase(const fs::path& path) {
  std::error_code error;
  return SqliteKindOf(path, error) == SqliteFileKind::kSqliteDatabase;
}

bool IsSqliteDatabaseOrEmpty(const fs::path& path) {
  std::error_code error;
  const SqliteFileKind kind = SqliteKindOf(path, error);
  return kind == SqliteFileKind::kSqliteDatabase || kind == SqliteFileKind::kEmpty;
}

void CheckReplacesOnlyACatalogue(const std::string& target, const fs::path& file) {
  // A file that cannot be read (no permission, no descriptor left) is
  // reported as what it is, never taken for a file that is not a catalogue.
  std::error_code error;
  switch (SqliteKindOf(file, error)) {
    case SqliteFileKind::kMissing:
    case SqliteFileKind::kEmpty:
    case SqliteFileKind::kSqliteDatabase:
      return;
    case SqliteFileKind::kUnreachable:
      Refuse(target, "cannot look at the file there: " + error.message());
    case SqliteFileKind::kUnreadable:
      Refuse(target, "cannot read the file there to tell whether it is an SQLite database: " +
                         error.message());
    case SqliteFileKind::kNotARegularFile:
    case SqliteFileKind::kOther:
      break;
  }
  throw NotACatalogueError("cannot write the catalogue " + target +
                           ": the file there is not an SQLite database, so it is left alone");
}

}  // namespace ktvcat

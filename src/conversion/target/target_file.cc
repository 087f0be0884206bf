#include "conversion/target/target_file.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <system_error>

#include "conversion/base/error.h"
#include "conversion/platform/file.h"
#include "conversion/platform/file_system.h"
#include "conversion/platform/path.h"

namespace ktvcat {
namespace {

using platform::FileType;

constexpr std::string_view kSqliteHeader("SQLite format 3\0", 16);

[[noreturn]] void Refuse(const std::string& target, const std::string& why) {
  throw ConversionError("cannot write the catalogue " + target + ": " + why);
}

// "a FIFO (named pipe)", "a character device", ...; empty for a regular file.
std::string KindOf(FileType type) {
  switch (type) {
    case FileType::kRegular:
      return "";
    case FileType::kFolder:
      return "a folder";
    case FileType::kFifo:
      return "a FIFO (named pipe)";
    case FileType::kCharacterDevice:
      return "a character device";
    case FileType::kBlockDevice:
      return "a block device";
    case FileType::kSocket:
      return "a socket";
    case FileType::kSymbolicLink:
    case FileType::kOther:
      break;
  }
  return "not a regular file";
}

void CheckLengths(const std::string& target) {
  const size_t longest_name = platform::LongestFileName();
  for (const std::string& part : platform::PartsOf(target)) {
    if (part.size() > longest_name) {
      Refuse(target, "the name \"" + part.substr(0, 40) + "...\" is " +
                         std::to_string(part.size()) + " bytes long; a file name holds at most " +
                         std::to_string(longest_name) + " bytes");
    }
  }
  if (target.size() > platform::LongestPath()) {
    Refuse(target, "the path is " + std::to_string(target.size()) +
                       " bytes long; the system takes paths of at most " +
                       std::to_string(platform::LongestPath()) + " bytes");
  }
}

// Refuses the link at `link` (owned by `link_owner`) when it lies in a
// sticky folder that everyone may write and belongs to neither the folder's
// owner nor this user: anyone can plant a link there, so following it would
// let them choose what this run (as root, too) replaces. The kernel's
// protected_symlinks rule, kept whatever the system's setting.
void RefuseForeignLinkInSharedFolder(const std::string& target, const std::string& link,
                                     uint32_t link_owner) {
  const std::string folder = platform::FolderOf(link);
  platform::FileStatus folder_info;
  if (platform::StatusOf(folder, platform::Links::kFollow, &folder_info)) return;
  const bool shared = (folder_info.mode & platform::kModeSticky) != 0 &&
                      (folder_info.mode & platform::kModeOthersWrite) != 0;
  if (!shared || link_owner == folder_info.owner || link_owner == platform::CurrentUser()) return;
  Refuse(target, "the symbolic link " + link + " belongs to another user (uid " +
                     std::to_string(link_owner) + ") and lies in the shared folder " + folder +
                     " (sticky, writable by everyone), so it is not followed; remove it or "
                     "give a path without it");
}

// Applies RefuseForeignLinkInSharedFolder to each link of the chain that starts at `target`.
void CheckLinkChain(const std::string& target) {
  std::string at = target;
  for (int hop = 0; hop < 40; ++hop) {
    platform::FileStatus info;
    if (platform::StatusOf(at, platform::Links::kDoNotFollow, &info) ||
        info.type != FileType::kSymbolicLink) {
      return;
    }
    RefuseForeignLinkInSharedFolder(target, at, info.owner);
    std::string next;
    if (platform::ReadLink(at, &next)) return;
    at = platform::IsAbsolute(next) ? next : platform::JoinPath(platform::FolderOf(at), next);
  }
}

}  // namespace

std::string FileToReplace(const std::string& target) {
  CheckLengths(target);
  platform::FileStatus link_info;
  if (platform::StatusOf(target, platform::Links::kDoNotFollow, &link_info)) {
    // Nothing there (a new catalogue), or a folder on the way that cannot be
    // reached: the folder checks that follow say which.
    return target;
  }
  if (link_info.type != FileType::kSymbolicLink) {
    if (const std::string kind = KindOf(link_info.type); !kind.empty()) {
      Refuse(target, "it is " + kind + ", not a file");
    }
    return target;
  }
  CheckLinkChain(target);
  std::string link_target;
  (void)platform::ReadLink(target, &link_target);
  platform::FileStatus info;
  if (const std::error_code cause = platform::StatusOf(target, platform::Links::kFollow, &info)) {
    if (cause == std::errc::no_such_file_or_directory) {
      Refuse(target, "it is a symbolic link to " + link_target +
                         ", which does not exist (a dangling link)");
    }
    if (cause == std::errc::too_many_symbolic_link_levels) {
      Refuse(target, "it is a symbolic link that loops");
    }
    Refuse(target, "cannot follow the symbolic link: " + cause.message());
  }
  if (const std::string kind = KindOf(info.type); !kind.empty()) {
    Refuse(target, "it is a symbolic link to " + kind + " (" + link_target + "), not to a file");
  }
  std::error_code error;
  const std::string resolved = platform::CanonicalPath(target, error);
  if (error) Refuse(target, "cannot follow the symbolic link: " + error.message());
  return resolved;
}

SqliteFileKind SqliteKindOf(const std::string& path, std::error_code& error) {
  error.clear();
  platform::FileStatus info;
  if (const std::error_code cause = platform::StatusOf(path, platform::Links::kFollow, &info)) {
    if (cause == std::errc::no_such_file_or_directory) return SqliteFileKind::kMissing;
    error = cause;
    return SqliteFileKind::kUnreachable;
  }
  if (info.type != FileType::kRegular) return SqliteFileKind::kNotARegularFile;
  if (info.identity.size == 0) return SqliteFileKind::kEmpty;
  // Only a regular file is opened, and without blocking: a FIFO put there
  // after the look would otherwise hold the opening until somebody writes it.
  platform::File file;
  if (const std::error_code cause = platform::File::OpenForReading(path, &file)) {
    error = cause;
    return SqliteFileKind::kUnreadable;
  }
  uint8_t header[16];
  size_t got = 0;
  error = file.ReadAt(0, std::span<uint8_t>(header, sizeof header), &got);
  if (error) return SqliteFileKind::kUnreadable;
  return std::string_view(reinterpret_cast<const char*>(header), got) == kSqliteHeader
             ? SqliteFileKind::kSqliteDatabase
             : SqliteFileKind::kOther;
}

bool IsSqliteDatabase(const std::string& path) {
  std::error_code error;
  return SqliteKindOf(path, error) == SqliteFileKind::kSqliteDatabase;
}

bool IsSqliteDatabaseOrEmpty(const std::string& path) {
  std::error_code error;
  const SqliteFileKind kind = SqliteKindOf(path, error);
  return kind == SqliteFileKind::kSqliteDatabase || kind == SqliteFileKind::kEmpty;
}

void CheckReplacesOnlyACatalogue(const std::string& target, const std::string& file) {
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

// Names in folders: what is at a path, and the operations on names that a
// run makes (rename over, remove, list, links, temporary folders).
//
// Paths are UTF-8 text (path.h). Every function that can fail returns a
// std::error_code (system_error.h) and changes nothing else on failure.

#ifndef KTVCAT_CONVERSION_PLATFORM_FILE_SYSTEM_H_
#define KTVCAT_CONVERSION_PLATFORM_FILE_SYSTEM_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ktvcat::platform {

enum class FileType {
  kRegular,
  kFolder,
  kSymbolicLink,  // only when links are not followed
  kFifo,
  kCharacterDevice,
  kBlockDevice,
  kSocket,
  kOther,
};

// What tells one version of a file from another without reading it.
struct FileIdentity {
  uint64_t device = 0;            // the file system the file is on (POSIX st_dev)
  uint64_t inode = 0;             // the file within it (POSIX st_ino)
  int64_t size = 0;               // in bytes
  int64_t modified_ns = 0;        // last modification, nanoseconds since the epoch
  int64_t status_changed_ns = 0;  // last status change (ctime), nanoseconds since the epoch
};

// Permission bits, as POSIX numbers them. A system without them reports and
// sets what it can (Windows: 0644, or 0444 for a read-only file).
inline constexpr uint32_t kModeBits = 07777;
inline constexpr uint32_t kModeSticky = 01000;      // S_ISVTX
inline constexpr uint32_t kModeOthersWrite = 0002;  // S_IWOTH

struct FileStatus {
  FileType type = FileType::kOther;
  uint32_t mode = 0;   // permission bits (kModeBits)
  uint32_t owner = 0;  // the owner's user id (POSIX st_uid; 0 where there is none)
  uint32_t group = 0;  // the group's id (POSIX st_gid; 0 where there is none)
  FileIdentity identity;
};

enum class Links { kFollow, kDoNotFollow };

// What is at `path` (stat(2), or lstat(2) with kDoNotFollow). A missing file
// is the error std::errc::no_such_file_or_directory.
std::error_code StatusOf(const std::string& path, Links links, FileStatus* status);

// The text of the symbolic link at `path`, as stored (readlink(2)).
std::error_code ReadLink(const std::string& path, std::string* target);

// Renames `from` to `to` in one step, replacing what `to` names (rename(2)).
// Both are in one folder.
std::error_code RenameOver(const std::string& from, const std::string& to);

// Removes the name `path` (unlink(2)); a link is removed, not what it names.
std::error_code RemoveFile(const std::string& path);

// Fails unless this process may create, rename and remove files in the
// folder `folder` (access(2) with W_OK | X_OK).
std::error_code CheckCanCreateFilesIn(const std::string& folder);

// The names in the folder `folder`, "." and ".." left out, in no order.
std::error_code ListFolder(const std::string& folder, std::vector<std::string>* names);

// True when `a` and `b` are the same file (links followed). False when only
// one exists; false with `error` set when neither does or one cannot be
// looked at for another reason.
bool IsSameFile(const std::string& a, const std::string& b, std::error_code& error);

// Creates a new folder that only this user may use, in the system's folder
// for temporary files ("/tmp" when the system names none), under the name
// `prefix` followed by six random characters (mkdtemp(3)); `path` is set to
// it. On failure `path` is the pattern tried, its random part "XXXXXX".
std::error_code CreateTemporaryFolder(std::string_view prefix, std::string* path);

// Removes the folder `path` and everything in it, as far as it can. Never throws.
void RemoveTree(const std::string& path);

// The user this process acts as (POSIX: the effective user id; 0 where
// files have no owner ids).
uint32_t CurrentUser();

// The permission bits a new file does not get (POSIX: the umask), read
// without changing it; 022 when the system does not say.
uint32_t CurrentUmask();

}  // namespace ktvcat::platform

#endif  // KTVCAT_CONVERSION_PLATFORM_FILE_SYSTEM_H_

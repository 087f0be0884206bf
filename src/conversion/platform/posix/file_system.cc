/*
 * File system operations by path, plus the user and umask that new files depend on. Most functions
 * wrap one system call and return errno as an error code; those that go through std::filesystem
 * convert the path first. StatusFromStat is the shared translation from struct stat, used for
 * paths here and for open files and streams elsewhere.
 */
#include "conversion/platform/file_system.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "conversion/platform/posix/file_status.h"
#include "conversion/platform/system_path.h"

namespace ktvcat::platform {
namespace {

namespace fs = std::filesystem;

std::error_code LastError() { return {errno, std::generic_category()}; }

// S_ISLNK can only match a status taken with lstat, because stat follows the link.
FileType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return FileType::kRegular;
  if (S_ISDIR(mode)) return FileType::kFolder;
  if (S_ISLNK(mode)) return FileType::kSymbolicLink;
  if (S_ISFIFO(mode)) return FileType::kFifo;
  if (S_ISCHR(mode)) return FileType::kCharacterDevice;
  if (S_ISBLK(mode)) return FileType::kBlockDevice;
  if (S_ISSOCK(mode)) return FileType::kSocket;
  return FileType::kOther;
}

int64_t Nanoseconds(const timespec& time) {
  // Widened before multiplying, so that the product is computed in 64 bits: 2 s and 5 ns give
  // 2,000,000,005.
  return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

// The mode is masked with kModeBits, as the file's type is reported separately. Size, both times,
// device and inode together form the identity.
FileStatus StatusFromStat(const struct stat& st) {
  return FileStatus{.type = TypeOf(st.st_mode),
                    .mode = static_cast<uint32_t>(st.st_mode & kModeBits),
                    .owner = static_cast<uint32_t>(st.st_uid),
                    .group = static_cast<uint32_t>(st.st_gid),
                    .identity = FileIdentity{.device = static_cast<uint64_t>(st.st_dev),
                                             .inode = static_cast<uint64_t>(st.st_ino),
                                             .size = static_cast<int64_t>(st.st_size),
                                             .modified_ns = Nanoseconds(st.st_mtim),
                                             .status_changed_ns = Nanoseconds(st.st_ctim)}};
}

std::error_code StatusOf(const std::string& path, Links links, FileStatus* status) {
  struct stat st;
  const int result =
      links == Links::kFollow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (result != 0) return LastError();
  *status = StatusFromStat(st);
  return {};
}

std::error_code ReadLink(const std::string& path, std::string* target) {
  std::error_code error;
  const fs::path text = fs::read_symlink(PathFromUtf8(path), error);
  // The link's text is returned as stored, not resolved; on failure `target` keeps its old value.
  if (!error) *target = Utf8FromPath(text);
  return error;
}

std::error_code RenameOver(const std::string& from, const std::string& to) {
  // rename replaces an existing `to` in one step, so other processes see either the old file or
  // the new one. Both names must lie on the same file system.
  if (std::rename(from.c_str(), to.c_str()) != 0) return LastError();
  return {};
}

std::error_code RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return LastError();
  return {};
}

std::error_code CheckCanCreateFilesIn(const std::string& folder) {
  // Adding a name to a folder takes both write and search permission. access checks them for the
  // real user, not the effective one.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return LastError();
  return {};
}

std::error_code ListFolder(const std::string& folder, std::vector<std::string>* names) {
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return LastError();
  // Cleared only once the folder is open, so a failed opening leaves the caller's list untouched.
  names->clear();
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
  ::closedir(directory);
  return {};
}

bool IsSameFile(const std::string& a, const std::string& b, std::error_code& error) {
  return fs::equivalent(PathFromUtf8(a), PathFromUtf8(b), error);
}

std::error_code CreateTemporaryFolder(std::string_view prefix, std::string* path) {
  std::error_code error;
  // /tmp stands in when the system's temporary folder cannot be determined.
  const fs::path base = fs::temp_directory_path(error);
  *path = Utf8FromPath((error ? fs::path("/tmp") : base) /
                       PathFromUtf8(std::string(prefix) + "XXXXXX"));
  if (mkdtemp(path->data()) == nullptr) {
    const std::error_code error = LastError();
    // The path now starts with the base folder, so the six placeholder characters are counted from
    // its end and not from the length of `prefix`.
    path->replace(path->size() - 6, std::string::npos, "XXXXXX");  // mkdtemp may have filled it
    return error;
  }
  return {};
}

void RemoveTree(const std::string& path) {
  std::error_code error;
  // The overload with an error code reports failures there instead of throwing; the code is
  // dropped, so removal is best effort.
  fs::remove_all(PathFromUtf8(path), error);
}

uint32_t CurrentUser() { return static_cast<uint32_t>(::geteuid()); }

uint32_t CurrentUmask() {
  // umask(2) would change it for every thread for a moment.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The value is octal after a tab: "Umask:\t0022" leaves "\t0022", where stoul skips the tab
    // and returns 18, which is 022.
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<uint32_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  // Reached when the file cannot be read or has no such line; 022 is the customary default.
  return 022;
}

}  // namespace ktvcat::platform

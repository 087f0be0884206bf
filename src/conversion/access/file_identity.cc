#include "conversion/access/file_identity.h"

#include <sys/stat.h>

namespace ktvcat {
namespace {

int64_t Nanoseconds(const timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileIdentity FromStat(const struct stat& st) {
  return FileIdentity{.device = st.st_dev,
                      .inode = st.st_ino,
                      .size = static_cast<int64_t>(st.st_size),
                      .modified_ns = Nanoseconds(st.st_mtim),
                      .status_changed_ns = Nanoseconds(st.st_ctim),
                      .mode = st.st_mode};
}

}  // namespace

std::optional<FileIdentity> IdentityOfDescriptor(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FromStat(st);
}

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FromStat(st);
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

std::string DescribeChange(const FileIdentity& before, const std::optional<FileIdentity>& now) {
  if (!now) return "it was removed";
  if (!SameFile(before, *now)) return "another file took its place";
  if (before.size != now->size) {
    return "its size went from " + std::to_string(before.size) + " to " +
           std::to_string(now->size) + " bytes";
  }
  if (before.modified_ns != now->modified_ns ||
      before.status_changed_ns != now->status_changed_ns) {
    return "it was modified";
  }
  return "";
}

}  // namespace ktvcat

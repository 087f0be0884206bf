/*
 * Takes a file's device, inode, size and times by open handle, C stream or path, and puts the
 * difference between two such snapshots into words. A failed status call gives nullopt, which
 * DescribeChange reads as a removed file.
 */
#include "conversion/access/file_identity.h"

#include "conversion/platform/c_stream.h"

namespace ktvcat {

std::optional<FileIdentity> IdentityOfFile(const platform::File& file) {
  platform::FileStatus status;
  if (!file.is_open() || file.Status(&status)) return std::nullopt;
  return status.identity;
}

std::optional<FileIdentity> IdentityOfStream(FILE* stream) {
  platform::FileStatus status;
  if (platform::StatusOfStream(stream, &status)) return std::nullopt;
  return status.identity;
}

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
  platform::FileStatus status;
  if (platform::StatusOf(path, platform::Links::kFollow, &status)) return std::nullopt;
  return status.identity;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

std::string DescribeChange(const FileIdentity& before, const std::optional<FileIdentity>& now) {
  if (!now) return "it was removed";
  // Size and times are compared only once device and inode agree, so a file renamed into place is
  // reported as a replacement even when its size differs too.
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

// What tells one version of a file from another without reading it again.
//
// A run reads its source for seconds or minutes. When someone saves over the
// file meanwhile, the pages read before and after belong to two versions. The
// identity taken when the file was opened, compared with the one at the end,
// tells that this happened: another file now at the path (a save that renames
// a new file into place), another size, or another modification or status
// change time (a save that rewrites the file in place; the status change
// time cannot be set back by the writer).

#ifndef KTVCAT_CONVERSION_ACCESS_FILE_IDENTITY_H_
#define KTVCAT_CONVERSION_ACCESS_FILE_IDENTITY_H_

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ktvcat {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;        // last modification, nanoseconds since the epoch
  int64_t status_changed_ns = 0;  // last status change (ctime), nanoseconds since the epoch
  mode_t mode = 0;                // st_mode: the kind of file (S_ISREG, ...) and its permissions
};

// The identity of the open file `fd`; nullopt when fstat fails.
std::optional<FileIdentity> IdentityOfDescriptor(int fd);

// The identity of the file at `path` (following links); nullopt when there is none.
std::optional<FileIdentity> IdentityOfPath(const std::string& path);

// True when `a` and `b` are the same file (device and inode).
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// "" when `now` is the same version of the file as `before`; otherwise what
// differs, for a message: "it was removed", "another file took its place",
// "its size went from 4096 to 8192 bytes", "it was modified".
std::string DescribeChange(const FileIdentity& before, const std::optional<FileIdentity>& now);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_FILE_IDENTITY_H_

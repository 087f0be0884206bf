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

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "conversion/platform/file.h"
#include "conversion/platform/file_system.h"

namespace ktvcat {

// Device, inode, size, modification and status change times.
using FileIdentity = platform::FileIdentity;

// The identity of the open file `file` (the file that was opened, whatever
// has its name now); nullopt when it cannot be read or `file` is not open.
std::optional<FileIdentity> IdentityOfFile(const platform::File& file);

// The identity of the file that the C stream `stream` (libmdb's) is open on;
// nullopt when it cannot be read.
std::optional<FileIdentity> IdentityOfStream(FILE* stream);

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

// Read-only access to the pages of a database file, through a file descriptor
// that this object owns.
//
// Used to check the file's structure before libmdb parses it and to read long
// values (memo, OLE) whole, independently of libmdb's page buffers.

#ifndef KTVCAT_CONVERSION_ACCESS_PAGE_FILE_H_
#define KTVCAT_CONVERSION_ACCESS_PAGE_FILE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "conversion/access/file_identity.h"
#include "conversion/platform/file.h"

namespace ktvcat {

class PageFile {
 public:
  // Opens `path` for reading. Throws ConversionError naming the path when it
  // does not exist, is a directory or cannot be read.
  explicit PageFile(const std::string& path);
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  uint64_t size() const { return size_; }

  // The identity of the file as it is now (through the open descriptor, so
  // the file that was opened even if another has taken its place since).
  std::optional<FileIdentity> Identity() const { return IdentityOfFile(file_); }

  // Fills `out` with the bytes at `offset`. Throws ConversionError when the
  // file ends before `out` is full or the read fails.
  void ReadAt(uint64_t offset, std::span<uint8_t> out) const;

 private:
  std::string path_;
  platform::File file_;
  uint64_t size_ = 0;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_PAGE_FILE_H_

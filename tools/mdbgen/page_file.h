// The output file of a database being written: fixed-size pages written at
// any position, under a temporary name beside the target, renamed into place
// by Commit(). A PageFile destroyed before Commit() removes its temporary
// file, so a failed write leaves nothing behind.

#ifndef KTVCAT_TOOLS_MDBGEN_PAGE_FILE_H_
#define KTVCAT_TOOLS_MDBGEN_PAGE_FILE_H_

#include <array>
#include <cstdint>
#include <string>

#include "conversion/platform/file.h"
#include "mdbgen/jet4_format.h"

namespace mdbgen {

using Page = std::array<uint8_t, jet4::kPageSize>;

class PageFile {
 public:
  // Creates the temporary file; throws std::runtime_error naming it on failure.
  explicit PageFile(std::string path);
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // Reserves `count` consecutive page numbers and returns the first.
  uint32_t Allocate(uint32_t count = 1);
  uint32_t page_count() const { return page_count_; }

  // Writes one reserved page; throws std::runtime_error with the system's reason.
  void Write(uint32_t page_number, const Page& page);

  // Flushes, closes and renames the file to its final path.
  void Commit();

 private:
  std::string path_;
  std::string temp_path_;
  ktvcat::platform::File file_;
  uint32_t page_count_ = 0;
  bool committed_ = false;
};

// Little-endian stores into a page (or any byte buffer).
inline void Put16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace mdbgen

#endif  // KTVCAT_TOOLS_MDBGEN_PAGE_FILE_H_

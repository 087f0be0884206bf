// Usage maps: the records that list the pages a table owns (and, in a second
// map, those of its pages with room for more rows). A map whose pages fit in
// 64 * 8 pages from its first page is written inline (type 0); a larger one
// refers to bitmap pages of type 0x05 (type 1), each mapping 32 736 pages.

#ifndef KTVCAT_TOOLS_MDBGEN_USAGE_MAP_H_
#define KTVCAT_TOOLS_MDBGEN_USAGE_MAP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "mdbgen/page_file.h"
#include "mdbgen/row_page.h"

namespace mdbgen {

// Builds the map record for `pages` (ascending). Bitmap pages that a type 1
// map needs are allocated from `file` and written to it. Throws
// std::runtime_error when the pages lie beyond what one map can address.
std::string BuildUsageMap(const std::vector<uint32_t>& pages, PageFile& file);

// The data pages (owned by no table) that hold usage map records. The first of them is page 1,
// reserved by the caller; more are allocated as they fill.
class UsageMapPages {
 public:
  UsageMapPages(PageFile& file, uint32_t first_page);
  // Stores a map record and returns its page/row pointer (page << 8 | row).
  uint32_t Add(const std::string& record);
  // Writes the page being filled.
  void Flush();

 private:
  PageFile& file_;
  uint32_t page_number_;
  RowPage page_;
};

}  // namespace mdbgen

#endif  // KTVCAT_TOOLS_MDBGEN_USAGE_MAP_H_

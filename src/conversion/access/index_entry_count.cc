#include "conversion/access/index_entry_count.h"

#include <bit>
#include <unordered_set>
#include <vector>

#include "conversion/access/jet_format.h"
#include "conversion/base/little_endian.h"

namespace ktvcat {
namespace {

constexpr int kMaxIndexDepth = 32;

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

std::optional<int64_t> CountIndexEntries(const PageFile& file, const FileHeader& header,
                                         uint32_t first_page) {
  const jet::Format& format = jet::FormatOf(header.format);
  const size_t mask_start = format.index_entry_mask_offset;
  const size_t mask_end = format.index_first_entry_offset;
  std::vector<uint8_t> page(header.page_size);
  auto read = [&](uint32_t number) {
    if (number == 0 || number >= header.page_count) return false;
    file.ReadAt(static_cast<uint64_t>(number) * header.page_size, page);
    return true;
  };
  // Down the first entries to the first leaf.
  uint32_t number = first_page;
  for (int depth = 0;; ++depth) {
    if (depth == kMaxIndexDepth || !read(number)) return std::nullopt;
    if (page[0] == jet::kPageIndexLeaf) break;
    if (page[0] != jet::kPageIndexNode) return std::nullopt;
    // The first entry ends where the bitmap's first set bit says.
    size_t end = 0;
    for (size_t byte = mask_start; byte < mask_end && end == 0; ++byte) {
      if (page[byte] != 0) {
        end =
            mask_end + (byte - mask_start) * 8 + static_cast<size_t>(std::countr_zero(page[byte]));
      }
    }
    if (end < mask_end + jet::kIndexChildPointerSize || end > page.size()) return std::nullopt;
    number = Be32(page.data() + end - jet::kIndexChildPointerSize);
  }
  // Along the leaves: each names the next, and the last one the tail leaf
  // that Access appends to without updating the rest of the tree.
  int64_t entries = 0;
  std::unordered_set<uint32_t> seen = {number};
  std::vector<uint32_t> due = {number};
  while (!due.empty()) {
    const uint32_t leaf = due.back();
    due.pop_back();
    if (!read(leaf) || page[0] != jet::kPageIndexLeaf) return std::nullopt;
    for (size_t byte = mask_start; byte < mask_end; ++byte) entries += std::popcount(page[byte]);
    for (const size_t link : {jet::kIndexNextPageOffset, jet::kIndexTailPageOffset}) {
      const uint32_t next = Le32(page.data() + link);
      if (next != 0 && seen.insert(next).second) due.push_back(next);
    }
    if (seen.size() > header.page_count) return std::nullopt;
  }
  return entries;
}

}  // namespace ktvcat

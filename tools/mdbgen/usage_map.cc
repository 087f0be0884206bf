/*
 * Encodes a sorted page list as one fixed-size record and packs such records into row pages.
 * BuildUsageMap picks the record form from the span between first and last page; UsageMapPages
 * then stores the result and hands back a pointer to it. Call Flush after the last Add, because
 * Add writes a page only when the next record no longer fits.
 */
#include "mdbgen/usage_map.h"

#include <map>
#include <stdexcept>

namespace mdbgen {
namespace {

// Access leaves the owner of the pages that hold usage maps empty.
constexpr uint32_t kNoOwner = 0;

}  // namespace

std::string BuildUsageMap(const std::vector<uint32_t>& pages, PageFile& file) {
  std::string record(jet4::kUsageMapRowSize, '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(record.data());
  const uint32_t first = pages.empty() ? 0 : pages.front();
  const size_t inline_bits = jet4::kInlineMapBitmapBytes * 8;
  if (pages.empty() || pages.back() - first < inline_bits) {
    bytes[0] = jet4::kUsageMapInline;
    Put32(bytes + 1, first);
    for (uint32_t p : pages)
      bytes[5 + (p - first) / 8] |= static_cast<uint8_t>(1u << ((p - first) % 8));
    return record;
  }
  bytes[0] = jet4::kUsageMapReference;
  std::map<uint32_t, Page> bitmaps;
  // This loop checks the whole list before anything is allocated, so a throw leaves the file
  // unchanged.
  for (uint32_t p : pages) {
    const uint32_t index = p / jet4::kPagesPerBitmapPage;
    if (index >= jet4::kReferenceMapEntries) {
      throw std::runtime_error("page " + std::to_string(p) +
                               " is beyond what a usage map can address");
    }
    auto [it, inserted] = bitmaps.try_emplace(index);
    if (inserted) {
      it->second[0] = jet4::kPageUsageBitmap;
      it->second[1] = 0x01;
    }
    // With 32 736 pages per bitmap, page 40 000 has index 1 and bit 7264, which is bit 0 of byte
    // 912.
    const uint32_t bit = p % jet4::kPagesPerBitmapPage;
    it->second[4 + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  }
  for (const auto& [index, bitmap] : bitmaps) {
    const uint32_t page_number = file.Allocate();
    file.Write(page_number, bitmap);
    Put32(bytes + 1 + 4 * index, page_number);
  }
  return record;
}

UsageMapPages::UsageMapPages(PageFile& file, uint32_t first_page)
    : file_(file), page_number_(first_page), page_(kNoOwner) {}

uint32_t UsageMapPages::Add(const std::string& record) {
  if (!page_.Fits(record.size())) {
    // The full page must be written while page_number_ still names it.
    Flush();
    page_number_ = file_.Allocate();
    page_ = RowPage(kNoOwner);
  }
  const int row = page_.Add(record);
  return page_number_ << 8 | static_cast<uint32_t>(row);
}

void UsageMapPages::Flush() { file_.Write(page_number_, page_.page()); }

}  // namespace mdbgen

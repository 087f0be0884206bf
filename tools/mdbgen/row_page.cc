/*
 * Builds a page image in memory that is complete after each Add: the row's bytes, its offset entry
 * and the header's row count and free space change together. low_ and row_count_ track two edges
 * that close in on each other, and callers check Fits before Add.
 */
#include "mdbgen/row_page.h"

#include <cstring>
#include <stdexcept>

namespace mdbgen {

RowPage::RowPage(uint32_t owner) {
  page_[0] = jet4::kPageData;
  page_[1] = 0x01;
  Put32(&page_[jet4::kDataOwnerOffset], owner);
  Put16(&page_[jet4::kDataFreeSpaceOffset], static_cast<uint32_t>(free_space()));
}

RowPage RowPage::LongValuePage() {
  RowPage page(0);
  // Replaces the owner number 0 set by the constructor.
  std::memcpy(&page.page_[jet4::kDataOwnerOffset], "LVAL", 4);
  return page;
}

size_t RowPage::free_space() const {
  return low_ - (jet4::kDataRowOffsetsStart + 2 * static_cast<size_t>(row_count_));
}

bool RowPage::Fits(size_t size) const {
  // The extra 2 bytes are the row's own offset entry.
  return row_count_ < static_cast<int>(jet4::kMaxRowsPerPage) && size + 2 <= free_space();
}

int RowPage::Add(std::string_view row, uint16_t offset_flags) {
  if (!Fits(row.size())) throw std::logic_error("row does not fit its page");
  low_ -= row.size();
  std::memcpy(&page_[low_], row.data(), row.size());
  // On a 4 KiB page a first row of 100 bytes starts at 3996 (0x0F9C); with the flag 0x4000 its
  // entry is 0x4F9C.
  Put16(&page_[jet4::kDataRowOffsetsStart + 2 * row_count_],
        static_cast<uint32_t>(low_) | offset_flags);
  ++row_count_;
  Put16(&page_[jet4::kDataRowCountOffset], static_cast<uint32_t>(row_count_));
  Put16(&page_[jet4::kDataFreeSpaceOffset], static_cast<uint32_t>(free_space()));
  return row_count_ - 1;
}

}  // namespace mdbgen

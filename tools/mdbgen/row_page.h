// A data page being filled with rows: the Jet 4 data page header, the row
// offset table growing down from the header and the rows growing up from the
// end of the page. Data pages, long-value (LVAL) pages and the pages that
// hold usage maps all have this layout; they differ in the owner field.

#ifndef KTVCAT_TOOLS_MDBGEN_ROW_PAGE_H_
#define KTVCAT_TOOLS_MDBGEN_ROW_PAGE_H_

#include <cstdint>
#include <string_view>

#include "mdbgen/page_file.h"

namespace mdbgen {

class RowPage {
 public:
  // `owner` is the table definition page of a data page; LongValuePage()
  // makes a page whose owner field reads "LVAL".
  explicit RowPage(uint32_t owner);
  static RowPage LongValuePage();

  // Whether a row of `size` bytes still fits (with its offset entry).
  bool Fits(size_t size) const;
  // Appends a row and returns its row number on the page. The row must fit.
  // `offset_flags` are or-ed into its offset entry (jet4::kRowDeleted,
  // jet4::kRowMoved).
  int Add(std::string_view row, uint16_t offset_flags = 0);

  int row_count() const { return row_count_; }
  // Bytes between the offset table and the lowest row.
  size_t free_space() const;
  const Page& page() const { return page_; }

 private:
  Page page_{};
  int row_count_ = 0;
  size_t low_ = jet4::kPageSize;  // start of the lowest row
};

}  // namespace mdbgen

#endif  // KTVCAT_TOOLS_MDBGEN_ROW_PAGE_H_

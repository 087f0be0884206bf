// Checks that a full scan of a table by libmdb read every row the table holds.
//
// libmdb 1.0.0 reads a table by walking the pages that its usage map lists,
// and passes over what it cannot use without a word: a listed page that is
// not a data page of the table (zeroed or overwritten), and a row that it
// cannot decode. TableScanCheck watches the rows that libmdb returns and
// fails, naming the page and row, when
//  - a live row of a page (neither deleted nor moved to another page) was
//    passed over;
//  - a page holds the same bytes as an earlier page of the table (a page
//    copied over another one);
//  - the offsets of a page's live rows point outside its rows' part or make
//    two rows overlap, or a live row is not shaped as a row of the table
//    (row_shape_check.h): checked for every row of a page as the scan enters
//    it, so that no damaged row is taken for values;
//  - at the end, the number of rows read differs from the count that the
//    table definition records; the message then names the listed pages that
//    libmdb could not use.

#ifndef KTVCAT_CONVERSION_ACCESS_TABLE_SCAN_CHECK_H_
#define KTVCAT_CONVERSION_ACCESS_TABLE_SCAN_CHECK_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "conversion/access/file_header.h"
#include "conversion/access/page_file.h"
#include "conversion/access/row_shape_check.h"

namespace ktvcat {

class TableScanCheck {
 public:
  // `definition_page`: the table's definition page, which each of its data
  // pages names. `recorded_rows`: the row count of the table definition, or
  // -1 when it is not kept exact (Access's system tables). Failures are
  // ConversionErrors whose message starts with `error_prefix`. `file` and
  // `header` must outlive the check.
  // `layout`: what each row of the table must hold (row_shape_check.h).
  TableScanCheck(const PageFile& file, const FileHeader& header, uint32_t definition_page,
                 int64_t recorded_rows, std::string error_prefix, RowLayout layout);

  // libmdb has returned row `row` of page `page`, whose bytes are `page_bytes`.
  // Throws ConversionError when it passed over a live row of the page, when
  // the page is a copy of an earlier one, or when its row offsets are damaged.
  void RowRead(uint32_t page, uint32_t row, std::span<const uint8_t> page_bytes);

  // libmdb has no more rows. Throws ConversionError when it passed over a
  // live row at the end of the last page, or read another number of rows than
  // the definition records; `listed_pages` gives the pages of the table's
  // usage map, for the message (called only then).
  void ScanEnded(const std::function<std::vector<uint32_t>()>& listed_pages);

  int64_t rows_read() const { return rows_read_; }

 private:
  // Starts on a page that libmdb has just read.
  void EnterPage(uint32_t page, std::span<const uint8_t> bytes);
  // Throws unless every live row of the current page was returned.
  void LeavePage();
  // Sets `*live` to the rows of a data page that a scan must return (neither
  // deleted nor moved to another page).
  void LiveRows(uint32_t page, std::span<const uint8_t> bytes, std::vector<uint16_t>* live) const;
  // Why page `page`, listed for the table but not read, gave no rows ("" when it holds none).
  std::string WhyPageGaveNoRows(uint32_t page, std::vector<uint8_t>* buffer) const;
  [[noreturn]] void Fail(const std::string& why) const;

  const PageFile& file_;
  const FileHeader& header_;
  uint32_t definition_page_;
  int64_t recorded_rows_;
  std::string error_prefix_;
  RowLayout layout_;

  int64_t rows_read_ = 0;
  uint32_t page_ = 0;                // the page rows come from now; 0 before the first
  std::vector<uint16_t> live_rows_;  // of that page, in order
  size_t next_live_ = 0;             // index into live_rows_ of the next row due
  std::unordered_set<uint32_t> pages_read_;
  std::unordered_map<uint64_t, uint32_t> page_by_hash_;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_TABLE_SCAN_CHECK_H_

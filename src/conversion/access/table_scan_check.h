// Checks that a full scan of a table by libmdb read every row the table holds.
//
// libmdb 1.0.0 reads a table by walking the pages that its usage map lists,
// and passes over what it cannot use without a word: a listed page that is
// not a data page of the table (zeroed or overwritten), and a row that it
// cannot decode. It also returns every row moved to a page (0x8000), also
// the copies that no moved row's pointer reaches any more (an older version
// of a row Access moved again): RowRead tells the reader to leave those out,
// unless an index (or, without one, the definition) counts them as rows.
// TableScanCheck watches the rows that libmdb returns and fails, naming the
// page and row, when
//  - a row that a scan reads in place (jet_format.h) was passed over;
//  - the scan reaches a page a second time;
//  - the row table of a page does not fit it (rows outside the row area or
//    overlapping), a row is not shaped as a row of the table
//    (row_shape_check.h), or a row moved to another page points to a page
//    the table does not own or to a row there that was not moved to it:
//    checked for every row of a page as the scan enters it, so that no
//    damaged row is taken for values;
//  - two moved rows point to the same row;
//  - at the end, the number of rows read differs from the count that the
//    table definition records AND an independent count differs from it
//    too: a listed page that gave no rows although it should have, the
//    rows of the pages that name the table as their owner, or the entries
//    of one of the table's indexes (which Access updates with every row it
//    writes); without an index, also when the rows flagged deleted that
//    still hold their bytes are exactly as many as the definition counts
//    beyond the read (the census takes the flags as they are). The definition's count alone is a
//    statistic that programs writing through the database engine leave stale; when nothing else
//    disagrees with the read, the scan ends normally and stale_count() tells.

#ifndef KTVCAT_CONVERSION_ACCESS_TABLE_SCAN_CHECK_H_
#define KTVCAT_CONVERSION_ACCESS_TABLE_SCAN_CHECK_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "conversion/access/file_header.h"
#include "conversion/access/jet_format.h"
#include "conversion/access/page_file.h"
#include "conversion/access/row_shape_check.h"
#include "conversion/access/table_definition_check.h"

namespace ktvcat {

// A table definition's row count that a full read found stale.
struct StaleRowCount {
  int64_t recorded = 0;  // what the definition records
  int64_t found = 0;     // what the read found, and the independent counts confirmed
};

class TableScanCheck {
 public:
  // `definition_page`: the table's definition page, which each of its data
  // pages names. `recorded_rows`: the row count of the table definition, or
  // -1 when it is not kept at all (Access's system tables). `indexes`: the
  // table's indexes. `listed_pages` gives the pages of the table's usage map
  // (called at most once). Failures are ConversionErrors whose message
  // starts with `error_prefix`. `file` and `header` must outlive the check.
  // `layout`: what each row of the table must hold (row_shape_check.h).
  TableScanCheck(const PageFile& file, const FileHeader& header, uint32_t definition_page,
                 int64_t recorded_rows, std::string error_prefix, TableRowLayout layout,
                 std::vector<IndexFacts> indexes,
                 std::function<std::vector<uint32_t>()> listed_pages);

  // libmdb has returned row `row` of page `page`, whose bytes are `page_bytes`.
  // Returns whether it is a row of the table: false for a copy moved there
  // that no moved row's pointer reaches, which the reader leaves out.
  // Throws ConversionError when it passed over a live row of the page, when
  // the scan comes back to the page, or when its rows are damaged.
  bool RowRead(uint32_t page, uint32_t row, std::span<const uint8_t> page_bytes);

  // libmdb has no more rows. Throws ConversionError when it passed over a
  // row at the end of the last page, or read another number of rows than the
  // definition records and an independent count disagrees with the read too.
  void ScanEnded();

  int64_t rows_read() const { return rows_read_; }
  // Set by ScanEnded when the definition's count was found stale.
  const std::optional<StaleRowCount>& stale_count() const { return stale_count_; }

 private:
  // Visits the listed pages that are sound data pages of this table.
  template <typename Visit>
  void ForEachOwnPage(Visit&& visit);
  // Starts on a page that libmdb has just read.
  void EnterPage(uint32_t page, std::span<const uint8_t> bytes);
  // Throws unless every live row of the current page was returned.
  void LeavePage();
  // Throws unless the moved row `row` of `page` points to a row moved to a
  // page of the table.
  void CheckMovedRow(uint32_t page, uint32_t row, uint32_t pointer);
  // The pages of the table's usage map, sorted.
  const std::vector<uint32_t>& ListedPages();
  // The rows (page << 8 | row) that the moved rows of the listed pages point
  // to, collected at the first row moved to a page. Throws when two point to
  // the same row.
  const std::unordered_set<uint32_t>& MovedRowTargets();
  // Whether entry `row` of `page` is a row of the table that a scan reads
  // where it lies: never moved, or moved there by a moved row's pointer.
  bool ReadHere(uint32_t page, uint32_t row, const jet::RowEntry& entry);
  // Whether the copies moved to the table's pages that no pointer reaches
  // are rows after all (a flag that a valid file cannot tell from damage):
  // when an index of the table, or else its definition, counts them with the
  // rest. Access's own older copies are counted by neither.
  bool UnreachedCopiesAreRows();
  // Why page `page`, listed for the table but not read, gave no rows ("" when it holds none).
  std::string WhyPageGaveNoRows(uint32_t page, std::vector<uint8_t>* buffer);
  // The first independent count that disagrees with the rows read, as the
  // rest of the message ("" when none does).
  std::string DisagreeingCount();
  [[noreturn]] void Fail(const std::string& why) const;

  const PageFile& file_;
  const FileHeader& header_;
  uint32_t definition_page_;
  int64_t recorded_rows_;
  std::string error_prefix_;
  TableRowLayout layout_;
  std::vector<IndexFacts> indexes_;
  std::function<std::vector<uint32_t>()> list_pages_;
  std::optional<std::vector<uint32_t>> listed_pages_;

  int64_t rows_read_ = 0;
  uint32_t page_ = 0;                // the page rows come from now; 0 before the first
  std::vector<uint16_t> live_rows_;  // of that page, in order
  size_t next_live_ = 0;             // index into live_rows_ of the next row due
  std::unordered_set<uint32_t> pages_read_;
  std::vector<uint8_t> other_page_;  // a page a moved row points to
  std::optional<std::unordered_set<uint32_t>> moved_row_targets_;
  std::optional<bool> unreached_copies_are_rows_;
  std::vector<uint16_t> left_out_;  // rows of the current page that are no rows of the table
  std::optional<StaleRowCount> stale_count_;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_TABLE_SCAN_CHECK_H_

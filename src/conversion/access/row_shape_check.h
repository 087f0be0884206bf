// Checks that a row of a data page has the shape its table's definition
// gives it, before its values are trusted.
//
// A data page locates its rows by an offset table: row r runs from its
// offset to the offset of row r - 1 (row 0 to the end of the page). libmdb
// takes those offsets and the row's own header and trailer as they are, so a
// damaged offset makes it decode bytes of a neighbouring row, or the middle
// of one, as a row: most often all NULL, which a filter then drops without a
// word. RowShapeProblem finds such a row: one that lies outside the page's
// row area, overlaps another live row, or is too short for its column count,
// its fixed columns and the table of its variable columns, or whose
// variable-column offsets run backwards or out of it; a row of a table
// without variable columns must be exactly as long as its columns and null
// mask (Jet 4 and later; Jet 3 rows are checked for their place and null
// mask only). An empty row is left to TableScanCheck, since libmdb passes
// over it.

#ifndef KTVCAT_CONVERSION_ACCESS_ROW_SHAPE_CHECK_H_
#define KTVCAT_CONVERSION_ACCESS_ROW_SHAPE_CHECK_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ktvcat {

// A fixed-length column as the table definition places it in a row.
struct FixedColumnPlace {
  uint32_t offset = 0;  // from the end of the row's column count
  uint32_t size = 0;
  uint32_t number = 0;  // the column's number: a row holds it when its column count exceeds it
};

// What a row of the table must hold.
struct RowLayout {
  bool jet3 = false;
  // The fixed-length columns in the order libmdb reads them (column order).
  std::vector<FixedColumnPlace> fixed_columns;
  bool has_variable_columns = false;
};

// Why row `row` of the data page `page` does not have the shape of a row of
// the table ("" when it does): "its offset ... points outside the page", "it
// overlaps row 3", "its variable-column table ...". Rows flagged deleted or
// moved are not checked (nor counted as overlapping).
std::string RowShapeProblem(std::span<const uint8_t> page, uint32_t row, const RowLayout& layout);

// Why the offsets of the live rows of `page` do not fit the page ("" when
// they do): a row outside the row area, or two rows that overlap.
std::string RowOffsetsProblem(std::span<const uint8_t> page, bool jet3);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_ROW_SHAPE_CHECK_H_

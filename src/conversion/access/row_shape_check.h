// Checks that a row of a data page has the shape its table's definition
// gives it, before its values are trusted (the row layout: jet_format.h).
//
// libmdb takes a row's offsets and its own header and trailer as they are,
// so a damaged offset makes it decode bytes of a neighbouring row, or the
// middle of one, as a row: most often all NULL, which a filter then drops
// without a word. RowShapeProblem finds such a row by what no row of a valid
// file holds: bytes outside the page's row area, or overlapping another row;
// a column count of 0 or above the most columns a row of the table can hold;
// too few bytes for its column count, null mask, the fixed-length columns
// that libmdb reads from it or the table of its variable columns; variable
// column offsets that run backwards or out of the variable data. A row may
// be longer than its live columns need when it can still hold the bytes of
// a deleted column (its column count exceeds the columns it holds), and a
// Jet 4 row of a table without variable-length columns may end with a
// variable-column count of 0; any other length of such a row is damage.
// (The bits of a null mask after the row's last column carry nothing: real
// files hold set ones there.) An empty row is left to TableScanCheck, since
// libmdb passes over it.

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
};

// What a row of the table must hold.
struct TableRowLayout {
  bool jet3 = false;
  // The fixed-length columns in the order libmdb reads them (column order):
  // a row of n columns, v of them variable, holds the first n - v.
  std::vector<FixedColumnPlace> fixed_columns;
  bool has_variable_columns = false;
  // The most columns a row of the table can hold (deleted ones included);
  // 0 when not known.
  uint32_t max_columns = 0;
  // The numbers of the table's columns (deleted ones are not among them).
  std::vector<uint32_t> column_numbers;
};

// Why row `row` of the data page `page` does not have the shape of a row of
// the table ("" when it does): "row 2 is damaged: its offsets ...", "...: it
// is 7 bytes long, too short for ...". Rows that a scan does not read in
// place (deleted, or moved to another page) are not checked.
std::string RowShapeProblem(std::span<const uint8_t> page, uint32_t row,
                            const TableRowLayout& layout);

// Why the row table of `page` does not fit the page ("" when it does): a
// row outside the row area (deleted rows included), two rows that a scan
// reads or that hold a moved row's pointer overlapping, or a free space in
// the page's header other than the bytes between the row table and the
// lowest row offset.
std::string RowOffsetsProblem(std::span<const uint8_t> page, bool jet3);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_ROW_SHAPE_CHECK_H_

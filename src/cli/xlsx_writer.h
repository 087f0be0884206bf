// Writing the rows of a source cursor as a spreadsheet (.xlsx) through
// libxlsxwriter, so that a spreadsheet program opens the table as its keeper
// means it: codes such as "04780083" stay text, counts are numbers, input
// dates are dates.
//
// One sheet, named after the table, with a bold header row that stays in
// view. Each column's cells follow the Access type of the column: Text and
// Memo (and GUIDs, binary and OLE Object, as export renders them) are text
// cells in the text format "@"; numbers, Currency and Yes/No (-1 or 0) are
// number cells; Date/Time values are date cells in the format
// "yyyy-mm-dd", "hh:mm:ss" or "yyyy-mm-dd hh:mm:ss", as export renders them.
// NULL and an empty text are empty cells. A number that a spreadsheet cannot
// hold exactly (more than 15 significant digits) and a date before 1900,
// which spreadsheets cannot show, are written as text instead, exactly as
// export renders them.

#ifndef KTVCAT_CLI_XLSX_WRITER_H_
#define KTVCAT_CLI_XLSX_WRITER_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/access/value.h"
#include "conversion/query/cursor.h"

namespace ktvcat::cli {

// What kind of cell a column's values become.
enum class CellKind { kText, kNumber, kDateTime };

// The rows a sheet holds below its header row (1 048 576 rows in all).
inline constexpr int64_t kMaxSheetDataRows = 1048575;

// The cell kind of each column of `cursor`, by the Access type of the
// column of `table_columns` with the same name (ignoring ASCII case); kText
// for a column that is not found there.
std::vector<CellKind> CellKindsOf(const Cursor& cursor,
                                  const std::vector<ColumnInfo>& table_columns);

// The spreadsheet serial number (days since 1899-12-31, with the 1900 leap
// day that spreadsheets count) of an OLE date, rounded to the second; none
// for a date before 1900-01-01 (a time alone, on OLE's day 0, is its fraction
// of a day).
std::optional<double> SpreadsheetSerialOfOleDate(double ole_date);

// `name` made a valid sheet name: the characters []:*?/\ replaced by '_',
// cut to 31 characters (code points), "Sheet1" when nothing is left.
std::string SheetName(std::string_view name);

// Reads `cursor` to its end and writes the header and every row to a new
// spreadsheet file at `path` (created when the workbook is closed, after the
// last row), one sheet named SheetName(`table`). Returns the number of rows
// written. Throws ConversionError when the table has more rows than a sheet
// holds (kMaxSheetDataRows), when a text is longer than a cell holds (32 767
// characters; naming row and column), or when the file cannot be written;
// errors of the cursor pass through.
int64_t WriteXlsxRows(Cursor& cursor, std::span<const CellKind> kinds, std::string_view table,
                      const std::string& path);

// WriteXlsxRows into a private temporary file of $TMPDIR (or /tmp), whose
// bytes are then written to `out`; the temporary file is removed in every
// case. Throws as WriteXlsxRows does, and ConversionError when the temporary
// file cannot be made or `out` fails (a full disk).
int64_t WriteXlsx(Cursor& cursor, std::span<const CellKind> kinds, std::string_view table,
                  std::ostream& out);

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_XLSX_WRITER_H_

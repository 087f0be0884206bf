/*
 * Holds the spreadsheet rules that need no spreadsheet library: which kind of cell a column gets,
 * how an OLE date becomes a serial number, and what a sheet may be called. The functions share no
 * state, and the writer combines their results.
 */
#include "cli/xlsx_writer.h"

#include <cmath>

#include "conversion/base/ascii.h"

namespace ktvcat::cli {
namespace {

constexpr double kSecondsPerDay = 86400;

CellKind KindOfType(ColumnType type) {
  switch (type) {
    case ColumnType::kBoolean:
    case ColumnType::kByte:
    case ColumnType::kInteger:
    case ColumnType::kLongInteger:
    case ColumnType::kCurrency:
    case ColumnType::kSingle:
    case ColumnType::kDouble:
    case ColumnType::kNumeric:
    case ColumnType::kBigInt:
      return CellKind::kNumber;
    case ColumnType::kDateTime:
      return CellKind::kDateTime;
    default:
      return CellKind::kText;
  }
}

}  // namespace

std::vector<CellKind> CellKindsOf(const Cursor& cursor,
                                  const std::vector<ColumnInfo>& table_columns) {
  std::vector<CellKind> kinds;
  for (int i = 0; i < cursor.ColumnCount(); ++i) {
    CellKind kind = CellKind::kText;
    // The first column with a matching name decides; an expression or renamed column matches none
    // and stays text.
    for (const ColumnInfo& column : table_columns) {
      if (EqualsIgnoringAsciiCase(column.name, cursor.ColumnName(i))) {
        kind = KindOfType(column.type);
        break;
      }
    }
    kinds.push_back(kind);
  }
  return kinds;
}

std::optional<double> SpreadsheetSerialOfOleDate(double ole_date) {
  if (!std::isfinite(ole_date) || ole_date < 0) return std::nullopt;
  // Rounding comes before the day limits are tested, so a value a fraction of a second below 2
  // counts as 1900-01-01.
  const double rounded = std::round(ole_date * kSecondsPerDay) / kSecondsPerDay;
  if (rounded < 1) return rounded;       // a time alone, on day 0
  if (rounded < 2) return std::nullopt;  // 1899-12-31
  // OLE day 2 becomes serial 1, and day 60 (1900-02-28) becomes 59; day 61 stays 61, which skips
  // the nonexistent 1900-02-29.
  if (rounded < 61) return rounded - 1;  // before the leap day 1900 never had
  return rounded;                        // from 1900-03-01 the counts agree
}

std::string SheetName(std::string_view name) {
  std::string sheet;
  size_t characters = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const char byte = name[i];
    const bool starts_character = (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    // Stops before the 32nd character's first byte, so no UTF-8 sequence is split.
    if (starts_character && ++characters > 31) break;
    const bool forbidden = std::string_view("[]:*?/\\").find(byte) != std::string_view::npos;
    sheet += forbidden ? '_' : byte;
  }
  // A sheet name may neither start nor end with an apostrophe.
  if (!sheet.empty() && sheet.front() == '\'') sheet.front() = '_';
  // Tested after the cut, which can leave an inner apostrophe last.
  if (!sheet.empty() && sheet.back() == '\'') sheet.back() = '_';
  return sheet.empty() ? "Sheet1" : sheet;
}

}  // namespace ktvcat::cli

// A forward cursor over the result of a select statement.
//
// The copiers read every source row through this interface. Texts are UTF-8,
// rendered by the rules of access/render.h; a NULL reads as empty text. Views
// returned by the column readers stay valid until the cursor advances.

#ifndef KTVCAT_CONVERSION_QUERY_CURSOR_H_
#define KTVCAT_CONVERSION_QUERY_CURSOR_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/base/ascii.h"

namespace ktvcat {

class Cursor {
 public:
  virtual ~Cursor() = default;

  // Advances to the next row; false after the last one. The cursor starts
  // before the first row.
  virtual bool Next() = 0;

  // The number of result columns and the name of column `index` (0-based) as
  // the source spells it.
  virtual int ColumnCount() const = 0;
  virtual const std::string& ColumnName(int index) const = 0;

  // The value of column `index` (0-based) of the current row as text.
  virtual std::string_view ColumnText(int index) = 0;

  // Appends ColumnText(index) to `out`. Cursors that render their values
  // override it to render straight into `out`, without a copy of their own.
  virtual void AppendColumnText(int index, std::string* out) { out->append(ColumnText(index)); }

  // True when column `index` (0-based) of the current row is NULL, which
  // ColumnText cannot tell from an empty text. The default takes an empty text
  // for NULL, as the target's binding does; cursors that know override it.
  virtual bool ColumnIsNull(int index) { return ColumnText(index).empty(); }

  // The same for the first result column whose name equals `name`, ignoring the
  // case of ASCII letters only. Throws ConversionError when no column matches.
  virtual std::string_view ColumnTextByName(std::string_view name) = 0;

  // Column `index` (0-based) as a date-time (an OLE date): a Date/Time column
  // gives its value, NULL gives 0, another type converts to a number (integers
  // and floats as they are, Yes/No as -1 or 0, text parsed as a number).
  // Throws ConversionError for text that is not a number.
  virtual double ColumnDateTime(int index) = 0;

  // The same for the first result column whose name equals `name`, ignoring
  // the case of ASCII letters only. Throws ConversionError when no column
  // matches.
  virtual double ColumnDateTimeByName(std::string_view name) = 0;

  // The position (1-based) of the current row among all rows of its table in
  // storage order, counting the rows that a filter skipped; 0 when the cursor
  // cannot tell (a sorted select keeps only the rows it yields).
  virtual int64_t StoragePosition() const { return 0; }

  // The number of rows this cursor will yield in all when it knows it in
  // advance (a sorted or unfiltered select), else -1. For progress displays.
  virtual int64_t ExpectedRowCount() const = 0;
};

// The index of the first column of `cursor` whose name equals `name` ignoring
// ASCII case, or -1.
inline int FindColumn(const Cursor& cursor, std::string_view name) {
  const int count = cursor.ColumnCount();
  for (int i = 0; i < count; ++i) {
    if (EqualsIgnoringAsciiCase(cursor.ColumnName(i), name)) return i;
  }
  return -1;
}

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_CURSOR_H_

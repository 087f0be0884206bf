// The column readers shared by the cursors of a select: names, text by index
// and by name, date-time by name, over the values of the current row.
//
// A subclass finds the rows (streaming or sorted) and, on each Next, points
// the cursor at the values of the new row with SetRow. Text is rendered on
// first read into a buffer per column that is reused from row to row, so
// views stay valid until the cursor advances and no value costs an
// allocation once the buffers have grown.

#ifndef KTVCAT_CONVERSION_QUERY_ROW_CURSOR_H_
#define KTVCAT_CONVERSION_QUERY_ROW_CURSOR_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/access/value.h"
#include "conversion/query/cursor.h"
#include "conversion/query/select_context.h"

namespace ktvcat {

class RowCursor : public Cursor {
 public:
  int ColumnCount() const override { return static_cast<int>(columns_.size()); }
  const std::string& ColumnName(int index) const override;
  std::string_view ColumnText(int index) override;
  void AppendColumnText(int index, std::string* out) override;
  bool ColumnIsNull(int index) override;
  std::string_view ColumnTextByName(std::string_view name) override;
  double ColumnDateTime(int index) override;
  double ColumnDateTimeByName(std::string_view name) override;

 protected:
  // `columns`: the result columns (name as the table spells it, and type).
  RowCursor(std::vector<ColumnInfo> columns, SelectContext context);

  // Makes `values` (one per result column, alive until the next call) the
  // current row; an empty span means there is no current row.
  void SetRow(std::span<const Value> values);

  const SelectContext& context() const { return context_; }
  const std::vector<ColumnInfo>& columns() const { return columns_; }

 private:
  int IndexOf(std::string_view name) const;
  const Value& CurrentValue(int index) const;

  std::vector<ColumnInfo> columns_;
  SelectContext context_;
  std::span<const Value> row_;
  std::vector<std::string> rendered_;
  std::vector<bool> is_rendered_;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_ROW_CURSOR_H_

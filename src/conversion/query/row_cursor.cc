/*
 * Serves column reads from the current row that a subclass hands over through SetRow. Reads by
 * name go through IndexOf to an index, and reads of a value pass CurrentValue, which checks the
 * index and that there is a row. Text is rendered on demand into one string per column, with a
 * flag telling whether that string belongs to the current row.
 */
#include "conversion/query/row_cursor.h"

#include <charconv>

#include "conversion/access/render.h"
#include "conversion/base/ascii.h"
#include "conversion/base/error.h"
#include "conversion/query/value_class.h"

namespace ktvcat {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads text as a number the way a variant conversion does for plain
// numbers: optional blanks, optional sign, digits with an optional '.' and
// exponent. False when it is anything else.
bool ParseNumber(std::string_view text, double* number) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  bool negative = false;
  // The sign is taken off here because std::from_chars rejects a leading '+'. A blank after the
  // sign fails the check below, so "- 5" is not a number.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Only digits and '.' may start the number (no "inf", "nan" or second sign).
  if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) {
    return false;
  }
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, *number, std::chars_format::general);
  // The whole text must be consumed: "2024-01-01" parses as 2024, stops at the first '-' and is
  // refused. A value too large for a double, such as "1e400", fails through result.ec.
  if (result.ec != std::errc() || result.ptr != end) return false;
  if (negative) *number = -*number;
  return true;
}

}  // namespace

RowCursor::RowCursor(std::vector<ColumnInfo> columns, SelectContext context)
    : columns_(std::move(columns)),
      context_(std::move(context)),
      rendered_(columns_.size()),
      is_rendered_(columns_.size(), false) {}

void RowCursor::SetRow(std::span<const Value> values) {
  row_ = values;
  // Only the flags are reset. The strings keep their old text and capacity until ColumnText
  // renders into them again.
  is_rendered_.assign(columns_.size(), false);
}

const std::string& RowCursor::ColumnName(int index) const {
  if (index < 0 || index >= ColumnCount()) {
    throw ConversionError("Column " + std::to_string(index) + " does not exist: the select on " +
                          context_.TableAndFile() + " has " + std::to_string(ColumnCount()) +
                          " columns");
  }
  return columns_[index].name;
}

const Value& RowCursor::CurrentValue(int index) const {
  ColumnName(index);  // checks the index
  if (row_.empty()) {
    throw ConversionError("No current row to read column \"" + columns_[index].name +
                          "\" from in the select on " + context_.TableAndFile());
  }
  return row_[index];
}

std::string_view RowCursor::ColumnText(int index) {
  const Value& value = CurrentValue(index);
  std::string& text = rendered_[index];
  if (!is_rendered_[index]) {
    text.clear();
    AppendRenderedValue(value, &text);
    is_rendered_[index] = true;
  }
  return text;
}

// Appends straight to the caller's buffer without filling the cache, so a column read only this
// way is never stored in rendered_. Text that ColumnText has already rendered for this row is
// copied instead.
void RowCursor::AppendColumnText(int index, std::string* out) {
  const Value& value = CurrentValue(index);
  if (is_rendered_[index]) {
    out->append(rendered_[index]);
  } else {
    AppendRenderedValue(value, out);
  }
}

bool RowCursor::ColumnIsNull(int index) { return CurrentValue(index).is_null; }

int RowCursor::IndexOf(std::string_view name) const {
  // With duplicate names the first column wins. A name that is not found throws, so callers can
  // use the result as an index unchecked.
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (EqualsIgnoringAsciiCase(columns_[i].name, name)) return static_cast<int>(i);
  }
  throw ConversionError(
      "No column \"" + std::string(name) + "\" in what is read from " + context_.TableAndFile(),
      ErrorKind::kMissingTableOrColumn);
}

std::string_view RowCursor::ColumnTextByName(std::string_view name) {
  return ColumnText(IndexOf(name));
}

double RowCursor::ColumnDateTimeByName(std::string_view name) {
  return ColumnDateTime(IndexOf(name));
}

double RowCursor::ColumnDateTime(int index) {
  const Value& value = CurrentValue(index);
  // NULL reads as 0, the same as a stored 0; ColumnIsNull tells them apart.
  if (value.is_null) return 0;
  switch (ClassOf(value.type)) {
    case ValueClass::kNumber:
      return static_cast<double>(NumberOf(value));
    case ValueClass::kText: {
      double number = 0;
      if (ParseNumber(value.bytes, &number)) return number;
      throw ConversionError("Column \"" + columns_[index].name + "\" of " +
                                context_.TableAndFile() + " holds \"" + std::string(value.bytes) +
                                "\", which cannot be read as a date-time: it is not a number",
                            ErrorKind::kUnreadableValue);
    }
    case ValueClass::kOther:
      break;
  }
  throw ConversionError("Column \"" + columns_[index].name + "\" of " + context_.TableAndFile() +
                            " is of type " + std::string(ColumnTypeName(value.type)) +
                            ", which cannot be read as a date-time",
                        ErrorKind::kUnusableColumnType);
}

}  // namespace ktvcat

/*
 * Puts the pieces of an export query together into one select text and, when the statement fails,
 * leads the fault back to what the user typed. BuildExportSelect pastes the filter and the
 * ordering in unchanged and records the byte at which each begins. DescribeFaultInUserText
 * subtracts those offsets from the error's offset, so it must get the same query and the select
 * built from it. An empty column list becomes "*", and an empty name from SplitColumnList is
 * refused only when the select is built.
 */
#include "cli/export_query.h"

#include <algorithm>
#include <string_view>

#include "cli/display_width.h"
#include "conversion/base/error.h"
#include "conversion/base/printable.h"

namespace ktvcat::cli {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsBlankText(std::string_view text) { return Trim(text).empty(); }

// "[name]" for a name as the user wrote it; `what` names it in errors.
std::string Bracketed(std::string_view name, const std::string& what) {
  const std::string_view trimmed = Trim(name);
  if (trimmed.empty()) throw ConversionError("export: " + what + " is empty");
  // A ']' would end the bracketed name early, and the rest of the name would be read as statement
  // text.
  if (trimmed.find(']') != std::string_view::npos) {
    throw ConversionError("export: " + what + " \"" + std::string(trimmed) +
                          "\" holds ']', which no Access name can hold");
  }
  return "[" + std::string(trimmed) + "]";
}

// The fault at byte `offset` of the option's `text`, with the line it is in
// and a caret under it.
std::string PointInto(std::string_view option, std::string_view text, size_t offset,
                      const std::string& problem) {
  offset = std::min(offset, text.size());
  // The search starts one byte before the fault, so a fault on a line break belongs to the line
  // that it ends. In "a =\nb" offset 3 is the break itself: begin is 0, end is 3, and the caret
  // stands just after "a =".
  const size_t line_start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  const size_t begin = line_start == std::string_view::npos || offset == 0 ? 0 : line_start + 1;
  const size_t end = std::min(text.find('\n', offset), text.size());
  // Made printable as every message is, the caret counted in what is shown.
  const std::string line = PrintableText(text.substr(begin, end - begin));
  // Escaping widens the text, so the caret is placed by the display width of the printable prefix
  // and not by its byte count.
  const std::string before = PrintableText(text.substr(begin, offset - begin));
  return std::string(option) + ": " + PrintableText(problem) + " at character " +
         std::to_string(CharacterPosition(text, offset)) + ":\n  " + line + "\n  " +
         std::string(DisplayWidth(before), ' ') + "^";
}

}  // namespace

std::vector<std::string> SplitColumnList(std::string_view text) {
  std::vector<std::string> columns;
  if (text.empty()) return columns;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    // At the last name `comma` is npos, and substr cuts the oversized count at the end of the
    // text. "a," gives "a" and an empty name, which BuildExportSelect then rejects.
    columns.emplace_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return columns;
}

ExportSelect BuildExportSelect(const ExportQuery& query) {
  ExportSelect select;
  std::string& sql = select.sql;
  sql = "select ";
  if (query.columns.empty()) {
    sql += "*";
  } else {
    for (size_t i = 0; i < query.columns.size(); ++i) {
      if (i > 0) sql += ",";
      sql += Bracketed(query.columns[i], "column " + std::to_string(i + 1) + " of --columns");
    }
  }
  sql += " from " + Bracketed(query.table, "the table name");
  // A filter of blanks alone counts as left out, and its offset stays npos. Otherwise it is pasted
  // with its own blanks, because trimming would shift the offsets. For column a, table T and
  // filter "x=1", the text before the filter is 26 bytes long, so a fault at byte 28 is byte 2 of
  // the filter, the "1".
  if (!IsBlankText(query.where)) {
    sql += " where ";
    select.where_offset = sql.size();
    sql += query.where;
  }
  if (!IsBlankText(query.order_by)) {
    sql += " order by ";
    select.order_by_offset = sql.size();
    sql += query.order_by;
  }
  return select;
}

std::string DescribeFaultInUserText(const ExportQuery& query, const ExportSelect& select,
                                    const StatementError& error) {
  // Offsets mean something only within the statement they were counted in, so an error about
  // another text gives an empty answer.
  if (error.statement() != select.sql) return std::string();
  const size_t offset = error.offset();
  const auto inside = [offset](size_t start, const std::string& text) {
    // The end of the text counts: "missing operand" points just past it.
    return start != std::string::npos && offset >= start && offset <= start + text.size();
  };
  if (inside(select.where_offset, query.where)) {
    return PointInto("--where", query.where, offset - select.where_offset, error.problem());
  }
  if (inside(select.order_by_offset, query.order_by)) {
    return PointInto("--order-by", query.order_by, offset - select.order_by_offset,
                     error.problem());
  }
  return std::string();
}

}  // namespace ktvcat::cli

#include "cli/export_query.h"

#include <algorithm>
#include <string_view>

#include "conversion/base/error.h"

namespace ktvcat::cli {
namespace {

bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

std::vector<std::string> SplitColumnList(std::string_view text) {
  std::vector<std::string> columns;
  if (text.empty()) return columns;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    columns.emplace_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return columns;
}

std::string BuildExportSelect(const ExportQuery& query) {
  if (IsBlank(query.table)) throw ConversionError("export: the table name is empty");
  std::string sql = "select ";
  if (query.columns.empty()) {
    sql += "*";
  } else {
    for (size_t i = 0; i < query.columns.size(); ++i) {
      if (IsBlank(query.columns[i])) {
        throw ConversionError("export: column " + std::to_string(i + 1) + " of --columns is empty");
      }
      if (i > 0) sql += ",";
      sql += query.columns[i];
    }
  }
  sql += " from " + query.table;
  if (!IsBlank(query.where)) sql += " where " + query.where;
  if (!IsBlank(query.order_by)) sql += " order by " + query.order_by;
  return sql;
}

}  // namespace ktvcat::cli

// The select statement that `ktvcat export` runs on the source.
//
// The user's table, columns, filter and ordering are pasted into one select
// text, the same way the copy plan builds its statements; the source's select
// parser then accepts only what a select may hold, so a filter can only filter.

#ifndef KTVCAT_CLI_EXPORT_QUERY_H_
#define KTVCAT_CLI_EXPORT_QUERY_H_

#include <string>
#include <string_view>
#include <vector>

namespace ktvcat::cli {

struct ExportQuery {
  std::string table;
  std::vector<std::string> columns;  // empty: every column ("*")
  std::string where;                 // empty: no filter
  std::string order_by;              // empty: storage order
};

// Splits the text of --columns at each comma: "a,b" gives {"a", "b"}, "" gives
// {} (every column); names are kept as typed, blanks included.
std::vector<std::string> SplitColumnList(std::string_view text);

// "select <columns joined by ',' or *> from <table>[ where <where>][ order by <order_by>]".
// Throws ConversionError for an empty table name or an empty column name.
std::string BuildExportSelect(const ExportQuery& query);

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_EXPORT_QUERY_H_

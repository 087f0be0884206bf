// The select statement that `ktvcat export` runs on the source.
//
// The user's table and column names are taken as given (in brackets, so that
// names with blanks or '~' need no quoting), the filter and the ordering are
// pasted into one select text, the same way the copy plan builds its
// statements; the source's select parser then accepts only what a select may
// hold, so a filter can only filter. A fault the parser or the run finds in
// the filter or the ordering is shown in the user's own text.

#ifndef KTVCAT_CLI_EXPORT_QUERY_H_
#define KTVCAT_CLI_EXPORT_QUERY_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/query/select_statement.h"

namespace ktvcat::cli {

struct ExportQuery {
  std::string table;
  std::vector<std::string> columns;  // empty: every column ("*")
  std::string where;                 // empty: no filter
  std::string order_by;              // empty: storage order
};

struct ExportSelect {
  std::string sql;
  // Byte offsets of the user's --where and --order-by texts in `sql`; npos when left out.
  size_t where_offset = std::string::npos;
  size_t order_by_offset = std::string::npos;
};

// Splits the text of --columns at each comma: "a,b" gives {"a", "b"}, "" gives
// {} (every column); names are kept as typed, blanks included.
std::vector<std::string> SplitColumnList(std::string_view text);

// "select <[column] joined by ',' or *> from [<table>][ where <where>][ order by <order_by>]".
// Blanks around a name are dropped (Access names cannot start with one).
// Throws ConversionError for an empty name and for a name with ']' (which no
// Access name can hold).
ExportSelect BuildExportSelect(const ExportQuery& query);

// When `error` points into the user's --where or --order-by text, the lines
// that show it there, each made printable (PrintableText: a control
// character or a byte that is not UTF-8 shows as "\xHH", and the caret
// counts the columns of what is shown):
//   --where: <problem> at character N:
//     <the line of the user's text>
//     <blanks up to the fault's display column>^
// Otherwise empty.
std::string DescribeFaultInUserText(const ExportQuery& query, const ExportSelect& select,
                                    const StatementError& error);

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_EXPORT_QUERY_H_

// A select statement resolved against the table it reads: which columns to
// read, where the result, filter and ORDER BY columns are among them, and the
// compiled WHERE condition. The streaming and the sorted ways of running a
// select both start from it.

#ifndef KTVCAT_CONVERSION_QUERY_BOUND_SELECT_H_
#define KTVCAT_CONVERSION_QUERY_BOUND_SELECT_H_

#include <string_view>
#include <vector>

#include "conversion/access/access_database.h"
#include "conversion/query/collation.h"
#include "conversion/query/row_filter.h"
#include "conversion/query/select_context.h"
#include "conversion/query/select_statement.h"

namespace ktvcat {

// One ORDER BY entry: the slot of its column among the columns read.
struct SortColumn {
  int slot = 0;
  bool descending = false;
};

struct BoundSelect {
  SelectContext context;
  std::vector<int> wanted;         // table column indexes, in read order (slots)
  std::vector<ColumnInfo> output;  // result columns
  std::vector<int> output_slots;   // slot of each result column
  std::vector<SortColumn> sort;    // the statement's ORDER BY
  RowFilter filter;
};

// Resolves `statement` against `table` (read from `file`). Column names match
// ignoring the case of ASCII letters, the first match winning. Throws
// StatementError for an unknown column (naming it, the table and the file),
// for mismatched types in the WHERE condition, and for ORDER BY on a column
// that cannot be sorted ("Can't sort on Memo or OLE Object.").
BoundSelect BindSelect(const SelectStatement& statement, const AccessTable& table,
                       const Collation& collation, std::string_view file);

// Resolves the ORDER BY of `statement` against `table` for rows read as
// `*bound` reads them, adding the slots of columns it does not read yet.
// Errors as BindSelect's, with `statement` as the one they point into.
std::vector<SortColumn> BindOrderBy(const SelectStatement& statement, const AccessTable& table,
                                    BoundSelect* bound);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_BOUND_SELECT_H_

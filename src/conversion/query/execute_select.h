// Runs a parsed select statement over one table of an Access database.
//
// Without ORDER BY the cursor streams: it reads the table in storage order,
// filters and yields each row as it goes. With ORDER BY it reads the whole
// table first and sorts the rows that pass the filter once, stably, so rows
// with equal keys keep their storage order (sorted_rows.h).

#ifndef KTVCAT_CONVERSION_QUERY_EXECUTE_SELECT_H_
#define KTVCAT_CONVERSION_QUERY_EXECUTE_SELECT_H_

#include <functional>
#include <memory>
#include <string_view>

#include "conversion/access/access_database.h"
#include "conversion/query/cancel_poll.h"
#include "conversion/query/collation.h"
#include "conversion/query/cursor.h"
#include "conversion/query/select_statement.h"

namespace ktvcat {

// Binds `statement` to `table` (whose name it names) and returns a cursor
// before the first row. Column names match ignoring the case of ASCII letters,
// the first match winning. Throws ConversionError for an unknown column
// (naming it, the table and `file`), mismatched types in the WHERE condition
// ("Data type mismatch in criteria expression."), ORDER BY on an OLE Object or
// binary column ("Can't sort on Memo or OLE Object."), and for rows that
// cannot be read (a sorted select reads them all here). `collation` must
// outlive the cursor.
//
// `cancelled`, when not empty, is asked every few thousand rows read and every
// few tens of thousands of comparisons while sorting (here for a sorted
// select, in Next for a streaming one); when it answers true the select stops
// with CancelledError, so a stop never waits for a whole table to be read and
// sorted. It must outlive the cursor.
std::unique_ptr<Cursor> ExecuteSelect(const SelectStatement& statement,
                                      std::unique_ptr<AccessTable> table,
                                      const Collation& collation, std::string_view file,
                                      CancelCheck cancelled = {});

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_EXECUTE_SELECT_H_

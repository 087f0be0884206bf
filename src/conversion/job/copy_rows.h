// The row loop both copiers share: one select on the source, one prepared
// insert on the target, every row in one transaction, with the cancel check,
// the live counters, a progress message and the pause after each row. What
// differs between the copiers (how a row is bound) comes in as a function.

#ifndef KTVCAT_CONVERSION_JOB_COPY_ROWS_H_
#define KTVCAT_CONVERSION_JOB_COPY_ROWS_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "conversion/job/copy_context.h"
#include "conversion/job/select_source.h"
#include "conversion/job/sqlite_database.h"
#include "conversion/query/cursor.h"

namespace ktvcat {

struct RowCopy {
  std::string_view select_sql;  // run on the source
  std::string_view insert_sql;  // prepared on the target, run once per row
  std::chrono::nanoseconds pause_after_row{0};
  // Called once with the select's cursor before its first row (to find
  // columns by name). May be empty.
  std::function<void(const Cursor& cursor)> start;
  // Binds the cursor's current row to `insert` and runs it; returns the row's
  // progress text, valid until the cursor advances. Sets `position.column`
  // while it reads or binds a column, and clears it again.
  std::function<std::string_view(Cursor& cursor, SqliteStatement& insert, CopyPosition& position)>
      write_row;
};

// Copies every row of `copy.select_sql` into the target through
// `copy.insert_sql` inside RunInCommittedTransaction, so the rows before a
// failure stay. Before each row it checks the cancel flag; after each row it
// reports the row (CopyContext::RowCopied) and pauses. Keeps `position.row`
// on the row being copied for failure messages. Returns the number of rows
// copied. Throws as RunInCommittedTransaction does.
int64_t CopyRows(const CopyContext& context, SelectSource& source, SqliteDatabase& target,
                 CopyPosition& position, const RowCopy& copy);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_COPY_ROWS_H_

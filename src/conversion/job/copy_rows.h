// The copier's row loop: one select on the source, one prepared
// insert on the target, every row in one transaction, with the cancel check,
// the live counters, a progress message and the pause after each row. The
// select runs and its rows are rendered on a reading thread
// (ready_row_reader.h) while this thread binds and inserts them; what differs
// between plan entries (which columns are read and how they are bound) comes
// in as a layout.

#ifndef KTVCAT_CONVERSION_JOB_COPY_ROWS_H_
#define KTVCAT_CONVERSION_JOB_COPY_ROWS_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/job/copy_context.h"
#include "conversion/job/duplicate_key.h"
#include "conversion/job/ready_row_reader.h"
#include "conversion/job/select_source.h"
#include "conversion/sqlite/sqlite_database.h"

namespace ktvcat {

struct RowCopy {
  std::string_view select_sql;  // run on the source
  std::string_view insert_sql;  // prepared on the target, run once per row
  std::chrono::nanoseconds pause_after_row{0};
  // The texts are bound as parameters 1 to n in order; with a date column,
  // `date_parameter` turns the row's date into parameter n + 1 (called on
  // this thread, when the row is inserted).
  RowLayout layout;
  std::function<int64_t(double date)> date_parameter;
  // One per text: whether the text goes into a column of INTEGER affinity,
  // where the decimal text of an integer is bound as that integer
  // (SqliteStatement::BindColumnText). Empty when none does.
  std::vector<bool> integer_affinity;
  // Where the rows come from, to trace a row that the target refuses as a
  // duplicate key back to the source rows sharing it. Its target columns are
  // the layout's text columns, in order. May be null.
  const CopiedRows* copied_rows = nullptr;
  // The kind of that duplicate-key failure: the song tables' code or a lookup table's.
  ErrorKind duplicate_kind = ErrorKind::kDuplicateCode;
  // Rows inserted by one statement: 1, or more for a table that no key
  // refuses row by row (its code index built after the rows) and that no
  // one watches row by row (no pause, no progress messages), whose insert is
  // then run with its VALUES list repeated; their progress texts are then
  // neither rendered nor sent.
  int rows_per_statement = 1;
};

// Song rows per insert statement when no key refuses them row by row and
// nobody watches them: a divisor of the reading thread's batch, so that only
// a table's last rows need a shorter statement.
inline constexpr int kSongRowsPerStatement = 32;

// `insert`, whose VALUES list holds `parameters` parameters for one row, with
// that list repeated for `rows` rows.
std::string InsertOfRows(std::string_view insert, int parameters, int rows);

// Copies every row of `copy.select_sql` into the target through
// `copy.insert_sql` inside RunInCommittedTransaction, so the rows before a
// failure stay. Before each row it checks the cancel flag; after each row it
// reports the row (CopyContext::RowCopied) and pauses; rows inserted several
// per statement are reported once their statement ran, a failure of that
// statement at its last row. Keeps `position` on the
// row and column being copied for failure messages, also for failures of the
// reading thread. Returns the number of rows copied. Throws as
// RunInCommittedTransaction does; a duplicate key with the message of
// DescribeDuplicateKey when `copy.copied_rows` is set. The reading thread is
// stopped and joined before it returns or throws, and before the source is
// read again for a duplicate key.
int64_t CopyRows(const CopyContext& context, SelectSource& source, SqliteDatabase& target,
                 CopyPosition& position, const RowCopy& copy);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_COPY_ROWS_H_

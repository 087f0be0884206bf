#include "conversion/job/copy_rows.h"

#include <memory>

#include "conversion/job/row_pacer.h"

namespace ktvcat {

int64_t CopyRows(const CopyContext& context, SelectSource& source, SqliteDatabase& target,
                 CopyPosition& position, const RowCopy& copy) {
  RowPacer pacer(copy.pause_after_row);
  int64_t rows = 0;
  RunInCommittedTransaction(target, position, [&] {
    SqliteStatement insert = target.Prepare(copy.insert_sql);
    std::unique_ptr<Cursor> cursor = source.ExecuteWithRows(copy.select_sql);
    context.ExpectRows(cursor->ExpectedRowCount());
    if (copy.start) copy.start(*cursor);
    while (true) {
      context.ThrowIfCancelled();
      position.row = rows + 1;
      if (!cursor->Next()) break;
      rows = position.row;
      const std::string_view text = copy.write_row(*cursor, insert, position);
      context.RowCopied(rows, text);
      pacer.PauseAfterRow();
    }
    position.row = 0;
  });
  return rows;
}

}  // namespace ktvcat

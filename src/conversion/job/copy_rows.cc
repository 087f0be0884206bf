#include "conversion/job/copy_rows.h"

#include <optional>
#include <string>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/job/row_pacer.h"

namespace ktvcat {

int64_t CopyRows(const CopyContext& context, SelectSource& source, SqliteDatabase& target,
                 CopyPosition& position, const RowCopy& copy) {
  RowPacer pacer(copy.pause_after_row);
  const RowLayout& layout = copy.layout;
  const int text_count = static_cast<int>(layout.text_columns.size());
  int64_t rows = 0;
  RunInCommittedTransaction(target, position, [&] {
    SqliteStatement insert = target.Prepare(copy.insert_sql);
    std::optional<ReadyRowReader> reader;
    reader.emplace(source, copy.select_sql, layout, context.cancel);
    while (true) {
      context.ThrowIfCancelled();
      position.row = rows + 1;
      if (!reader->Next(position, context)) break;
      rows = position.row;
      for (int j = 0; j < text_count; ++j) {
        position.column = layout.text_columns[j];
        insert.BindText(j + 1, reader->Text(j));
      }
      if (!layout.date_column.empty()) {
        position.column = layout.date_column;
        insert.BindInt64(text_count + 1, copy.date_parameter(reader->Date()));
      }
      position.column = {};
      try {
        insert.Run();
      } catch (const UniqueConstraintError& error) {
        if (copy.copied_rows == nullptr) throw;
        std::vector<std::string> refused_row;
        refused_row.reserve(text_count);
        for (int j = 0; j < text_count; ++j) refused_row.emplace_back(reader->Text(j));
        // One select at a time: the reading thread stops before the source
        // is read again for the rows sharing the key.
        reader.reset();
        throw ConversionError(DescribeDuplicateKey(source, *copy.copied_rows, refused_row, error),
                              copy.duplicate_kind);
      }
      reader->ThrowIfFailedAfterInsert(position);
      context.RowCopied(rows, reader->ProgressText());
      pacer.PauseAfterRow();
    }
    position.row = 0;
  });
  return rows;
}

}  // namespace ktvcat

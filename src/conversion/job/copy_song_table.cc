#include "conversion/job/copy_song_table.h"

#include <memory>
#include <vector>

#include "conversion/job/new_song_flag.h"
#include "conversion/job/row_pacer.h"

namespace ktvcat {
namespace {

constexpr std::string_view kCodeColumn = "s_code";
constexpr std::string_view kNameColumn = "s_name";
constexpr std::string_view kInputDateColumn = "s_inputdate";

// Reads a column by name through an index found once per table; a name that
// matches no column fails on every read, as the cursor reports it.
std::string_view TextByName(Cursor& cursor, int index, std::string_view name) {
  return index >= 0 ? cursor.ColumnText(index) : cursor.ColumnTextByName(name);
}

}  // namespace

std::string BuildSongInsertStatement(std::string_view insert_prefix,
                                     std::span<const std::string> columns) {
  const int count = static_cast<int>(columns.size());
  std::string sql(insert_prefix);
  AppendCommaList(&sql, count, [&](int i) { return std::string_view(columns[i]); });
  sql += ") values (";
  AppendCommaList(&sql, count, [](int) { return std::string_view("?"); });
  sql += ")";
  return sql;
}

int64_t CopySongTable(const CopyContext& context, SelectSource& source, SqliteDatabase& target,
                      const SongTableEntry& entry) {
  context.EnterTable();
  CopyPosition position{entry.table_label};
  std::vector<std::string> columns;
  WithPosition(position, [&] {
    target.Execute(entry.create_statement);
    columns = target.ResultColumnNames(entry.column_discovery_query);
  });
  const int column_count = static_cast<int>(columns.size());
  const std::string insert_sql = BuildSongInsertStatement(entry.insert_prefix, columns);

  RowPacer pacer(context.song_row_pause);
  RowClock clock(context);
  std::string progress_text;
  int64_t rows = 0;
  RunInCommittedTransaction(target, position, [&] {
    SqliteStatement insert = target.Prepare(insert_sql);
    std::unique_ptr<Cursor> cursor = source.ExecuteWithRows(entry.source_query);
    context.ExpectRows(cursor->ExpectedRowCount());
    const int code_index = FindColumn(*cursor, kCodeColumn);
    const int name_index = FindColumn(*cursor, kNameColumn);
    while (true) {
      context.ThrowIfCancelled();
      position.row = rows + 1;
      if (!cursor->Next()) break;
      rows = position.row;
      for (int j = 0; j < column_count - 1; ++j) {
        position.column = columns[j];
        insert.BindText(j + 1, cursor->ColumnText(j));
      }
      position.column = kInputDateColumn;
      const double input_date = cursor->ColumnDateTimeByName(kInputDateColumn);
      insert.BindInt64(column_count, NewSongFlag(clock.Now(), input_date));
      position.column = {};
      insert.Run();

      position.column = kCodeColumn;
      progress_text.assign(TextByName(*cursor, code_index, kCodeColumn));
      progress_text += '\t';
      position.column = kNameColumn;
      progress_text += TextByName(*cursor, name_index, kNameColumn);
      position.column = {};
      context.RowCopied(rows, progress_text);
      pacer.PauseAfterRow();
    }
    position.row = 0;
  });
  return rows;
}

}  // namespace ktvcat

#include "conversion/job/copy_song_table.h"

#include <vector>

#include "conversion/job/copy_rows.h"
#include "conversion/job/new_song_flag.h"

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
  return BuildInsertWithPrefix(insert_prefix, static_cast<int>(columns.size()),
                               [&](int i) { return std::string_view(columns[i]); });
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

  RowClock clock(context);
  std::string progress_text;
  int code_index = -1;
  int name_index = -1;
  RowCopy copy;
  copy.select_sql = entry.source_query;
  copy.insert_sql = insert_sql;
  copy.pause_after_row = context.song_row_pause;
  copy.start = [&](const Cursor& cursor) {
    code_index = FindColumn(cursor, kCodeColumn);
    name_index = FindColumn(cursor, kNameColumn);
  };
  copy.write_row = [&](Cursor& cursor, SqliteStatement& insert,
                       CopyPosition& row_position) -> std::string_view {
    for (int j = 0; j < column_count - 1; ++j) {
      row_position.column = columns[j];
      insert.BindText(j + 1, cursor.ColumnText(j));
    }
    row_position.column = kInputDateColumn;
    const double input_date = cursor.ColumnDateTimeByName(kInputDateColumn);
    insert.BindInt64(column_count, NewSongFlag(clock.Now(), input_date));
    row_position.column = {};
    insert.Run();

    row_position.column = kCodeColumn;
    progress_text.assign(TextByName(cursor, code_index, kCodeColumn));
    progress_text += '\t';
    row_position.column = kNameColumn;
    progress_text += TextByName(cursor, name_index, kNameColumn);
    row_position.column = {};
    return progress_text;
  };
  return CopyRows(context, source, target, position, copy);
}

}  // namespace ktvcat

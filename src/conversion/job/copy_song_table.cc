/*
 * Creates a song table, asks the target for the column names it ended up with and builds the
 * insert from them, so the insert follows the create statement. CopyRows then does the copying
 * from one RowCopy, whose views and pointers refer to locals of CopySongTable and so must not
 * outlive the call.
 */
#include "conversion/job/copy_song_table.h"

#include <vector>

#include "conversion/job/copy_rows.h"
#include "conversion/job/new_song_flag.h"

namespace ktvcat {
namespace {

constexpr std::string_view kSourceTable = "ok_song";  // both song tables read it
constexpr std::string_view kCodeColumn = "s_code";
constexpr std::string_view kNameColumn = "s_name";
constexpr std::string_view kInputDateColumn = "s_inputdate";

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
    // Must run before the discovery query, which needs the table to exist.
    target.Execute(entry.create_statement);
    columns = target.ResultColumnNames(entry.column_discovery_query);
  });
  const std::string insert_sql = BuildSongInsertStatement(entry.insert_prefix, columns);

  // The values bound in order: every column but the last, then the flag
  // computed from the input date.
  std::vector<std::string_view> text_columns(columns.begin(),
                                             columns.empty() ? columns.end() : columns.end() - 1);
  constexpr std::string_view kProgressColumns[] = {kCodeColumn, kNameColumn};

  RowClock clock(context);
  // Fields left at their defaults matter too: one row per insert, and no text bound as an integer.
  RowCopy copy;
  copy.select_sql = entry.source_query;
  copy.insert_sql = insert_sql;
  const CopiedRows copied_rows{kSourceTable, std::string(WithoutOrderBy(entry.source_query)),
                               columns, kNameColumn};
  copy.copied_rows = &copied_rows;
  copy.duplicate_kind = ErrorKind::kDuplicateSongCode;
  copy.pause_after_row = context.song_row_pause;
  // With n discovered columns the texts take parameters 1 to n-1 and the flag parameter n, so the
  // flag has to be the table's last column.
  copy.layout.text_columns = text_columns;
  copy.layout.date_column = kInputDateColumn;
  copy.layout.progress_columns = kProgressColumns;
  // Runs once per row, as it is inserted, so the clock is read anew for each song.
  copy.date_parameter = [&](double input_date) { return NewSongFlag(clock.Now(), input_date); };
  return CopyRows(context, source, target, position, copy);
}

}  // namespace ktvcat

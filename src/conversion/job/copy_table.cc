#include "conversion/job/copy_table.h"

#include <string>
#include <string_view>
#include <vector>

#include "conversion/job/copy_rows.h"
#include "conversion/job/new_song_flag.h"

namespace ktvcat {

int64_t CopyTable(const CopyContext& context, SelectSource& source, SqliteDatabase& target,
                  const PlanEntry& entry) {
  // The texts bound as parameters 1 to n: every filled column but the
  // new-song flag, which follows them, computed from the input date.
  std::vector<std::string_view> text_columns;
  std::vector<std::string> filled_columns;  // as the insert names them
  const PlanColumn* flag = nullptr;
  for (const PlanColumn& column : entry.columns) {
    if (column.source.empty()) continue;
    filled_columns.emplace_back(column.insert);
    if (column.role == ColumnRole::kNewSongFlag) {
      flag = &column;
    } else {
      text_columns.push_back(column.insert);
    }
  }
  const PlanColumn* input_date = entry.ColumnOf(ColumnRole::kInputDate);
  const PlanColumn* name = entry.ColumnOf(ColumnRole::kName);

  context.EnterTable();
  CopyPosition position{entry.label};
  WithPosition(position, [&] { target.Execute(entry.create_statement); });

  RowClock clock(context);
  RowCopy copy;
  copy.select_sql = entry.select;
  copy.insert_sql = entry.insert;
  copy.layout.text_columns = text_columns;
  copy.layout.progress_columns = entry.progress_columns;
  if (flag != nullptr && input_date != nullptr) {
    copy.layout.date_column = input_date->source;
    copy.date_parameter = [&](double date) { return NewSongFlag(clock.Now(), date); };
  }
  const CopiedRows copied_rows{entry.source_table, std::string(entry.select_in_storage_order),
                               std::move(filled_columns),
                               name != nullptr ? name->source : std::string_view()};
  copy.copied_rows = &copied_rows;
  if (entry.kind == TableKind::kSong) {
    copy.duplicate_kind = ErrorKind::kDuplicateSongCode;
    copy.pause_after_row = context.song_row_pause;
  }
  return CopyRows(context, source, target, position, copy);
}

}  // namespace ktvcat

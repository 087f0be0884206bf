#include "conversion/job/copy_table.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/job/copy_rows.h"
#include "conversion/job/late_code_index.h"
#include "conversion/job/new_song_flag.h"
#include "conversion/sqlite/integer_text.h"

namespace ktvcat {
namespace {

// Builds `index` once the rows are in. A duplicate code fails as the copy
// row by row fails at the row the constraint would have refused: that row's
// position, and the message that traces its code back to the source rows.
void BuildLateIndex(const LateCodeIndex& index, SelectSource& source, SqliteDatabase& target,
                    const CopiedRows& copied_rows, const RowCopy& copy, CopyPosition position) {
  std::optional<UniqueConstraintError> duplicate;
  std::vector<std::string> refused_row;  // its texts as the target holds them
  WithPosition(position, [&] {
    try {
      index.Build(target);
      return;
    } catch (const UniqueConstraintError& error) {
      duplicate.emplace(error);
    }
    position.row = index.FirstRefusedRow(target);
    std::string columns;
    for (const std::string& column : copied_rows.target_columns) {
      columns += (columns.empty() ? "\"" : ", \"") + column + "\"";
    }
    SqliteStatement row =
        target.Prepare("SELECT " + columns + " FROM \"" + index.table() + "\" WHERE rowid = ?");
    row.BindInt64(1, position.row);
    if (!row.Step()) return;
    for (size_t k = 0; k < copied_rows.target_columns.size(); ++k) {
      refused_row.emplace_back(row.ColumnText(static_cast<int>(k)));
    }
  });
  if (!duplicate) return;
  const std::string message =
      refused_row.empty() ? duplicate->what()
                          : DescribeDuplicateKey(source, copied_rows, refused_row, *duplicate);
  throw ConversionError(PositionedMessage(position, ConversionError(message, copy.duplicate_kind)),
                        copy.duplicate_kind);
}

// Whether each of `columns` of the target's `table` has INTEGER affinity, by
// the types the table was created with.
std::vector<bool> IntegerAffinityOf(SqliteDatabase& target, std::string_view table,
                                    const std::vector<std::string_view>& columns) {
  std::vector<bool> integer(columns.size(), false);
  SqliteStatement info = target.Prepare("SELECT name, type FROM pragma_table_info(?)");
  info.BindText(1, table);
  while (info.Step()) {
    const std::string_view name = info.ColumnText(0);
    for (size_t k = 0; k < columns.size(); ++k) {
      if (columns[k] == name) integer[k] = HasIntegerAffinity(info.ColumnText(1));
    }
  }
  return integer;
}

}  // namespace

int64_t CopyTable(const CopyContext& context, SelectSource& source, SqliteDatabase& target,
                  const PlanEntry& entry) {
  // The texts bound as parameters 1 to n: every filled column but the
  // new-song flag, which follows them, computed from the input date.
  std::vector<std::string_view> text_columns;
  std::vector<std::string_view> text_targets;  // their columns in the target
  std::vector<std::string> filled_columns;     // as the insert names them
  const PlanColumn* flag = nullptr;
  for (const PlanColumn& column : entry.columns) {
    if (column.source.empty()) continue;
    filled_columns.emplace_back(column.insert);
    if (column.role == ColumnRole::kNewSongFlag) {
      flag = &column;
    } else {
      text_columns.push_back(column.insert);
      text_targets.push_back(column.target);
    }
  }
  const PlanColumn* input_date = entry.ColumnOf(ColumnRole::kInputDate);
  const PlanColumn* name = entry.ColumnOf(ColumnRole::kName);

  context.EnterTable();
  CopyPosition position{entry.label};
  std::optional<LateCodeIndex> late_index;
  std::vector<bool> integer_affinity;
  WithPosition(position, [&] {
    if (context.code_index_after_rows) late_index = LateCodeIndex::For(entry);
    target.Execute(late_index ? late_index->create_without_index() : entry.create_statement);
    integer_affinity = IntegerAffinityOf(target, entry.target_table, text_targets);
  });

  RowClock clock(context);
  RowCopy copy;
  copy.select_sql = entry.select;
  copy.insert_sql = entry.insert;
  copy.layout.text_columns = text_columns;
  copy.layout.progress_columns = entry.progress_columns;
  copy.integer_affinity = std::move(integer_affinity);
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
  if (late_index && context.progress == nullptr && copy.pause_after_row.count() == 0) {
    copy.rows_per_statement = kSongRowsPerStatement;
  }
  const int64_t rows = CopyRows(context, source, target, position, copy);
  if (late_index) BuildLateIndex(*late_index, source, target, copied_rows, copy, {entry.label});
  return rows;
}

}  // namespace ktvcat

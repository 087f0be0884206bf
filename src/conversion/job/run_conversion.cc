#include "conversion/job/run_conversion.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/job/copy_context.h"
#include "conversion/job/copy_plan.h"
#include "conversion/job/copy_table.h"
#include "conversion/job/side_table_writer.h"
#include "conversion/job/source_selects.h"
#include "conversion/job/table_transfer.h"
#include "conversion/platform/file_system.h"
#include "conversion/query/source_database.h"
#include "conversion/sqlite/sqlite_database.h"
#include "conversion/target/target_file.h"
#include "conversion/target/target_lock.h"
#include "conversion/target/target_problem.h"
#include "conversion/target/temp_file.h"

namespace ktvcat {
namespace {

// The selects that read the same rows of one table in several orders: the
// song tables'.
std::vector<std::string_view> SongTableSelects() {
  std::vector<std::string_view> selects;
  for (const PlanEntry& entry : CopyPlan()) {
    if (entry.kind == TableKind::kSong) selects.push_back(entry.select);
  }
  return selects;
}

// The hot-song table is written on a second connection while the song table
// is written, and both song tables get their code index after their rows,
// when nobody watches the rows one by one: a paced run pauses after each row
// and a progress channel gets each row's message in table order, so those
// keep one connection and one table at a time, and meet a duplicate code at
// its row.
bool WritesHotSongsAside(const ConversionOptions& options) {
  return options.song_row_pause.count() == 0 && options.progress == nullptr;
}

// Completes the hot-song table that `side` wrote: moves it into `target`
// with one transfer statement. When the side writer failed other than by
// cancellation, the table is copied on `target` as a run on one connection
// copies it, so that the failure told is the one that copy meets (the song
// table, which has the same rows, has been copied without failing).
int64_t CompleteSideTable(const CopyContext& context, SelectSource& source, SqliteDatabase& target,
                          std::optional<SideTableWriter>& side, const PlanEntry& entry) {
  context.EnterTable();
  int64_t rows = 0;
  try {
    rows = side->Wait(context.cancel);
  } catch (const CancelledError&) {
    throw;
  } catch (const std::exception&) {
    side.reset();  // its file goes before the table is copied again
    return CopyTable(context, source, target, entry);
  }
  context.ExpectRows(rows);
  TransferTable(target, side->path(), entry);
  side.reset();
  if (context.counters != nullptr) context.counters->Done(rows);
  return rows;
}

}  // namespace

ConversionResult RunConversion(const ConversionOptions& options) {
  ErrorKind target_kind = ErrorKind::kOther;
  if (std::string problem = TargetProblem(options.target_path, &target_kind); !problem.empty()) {
    throw ConversionError(problem, target_kind);
  }
  // Nothing is touched until the target has passed every check.
  const std::string target = FileToReplace(options.target_path);
  std::error_code same_error;
  if (platform::IsSameFile(target, options.source_path, same_error)) {
    throw ConversionError("the target " + options.target_path +
                          " is the source database itself; choose another target file");
  }
  if (!options.replace_any_file) CheckReplacesOnlyACatalogue(options.target_path, target);

  const TargetLock lock(target, options.target_path, options.wait_for_lock, options.cancel);
  RemoveStaleTemporaryFiles(target, options.source_path);  // left by runs that were killed
  TemporaryFile temporary(target);

  CopyContext context{options.progress, options.counters, options.cancel, options.song_row_pause,
                      options.now};
  context.code_index_after_rows = WritesHotSongsAside(options);
  ConversionResult result;
  {
    SqliteDatabase target_database(temporary.path(), SqliteWriteMode::kPrivateFile);
    target_database.StopWhen(options.cancel);
    SourceDatabase source_database(options.source_path);
    SourceSelects source(source_database, SongTableSelects(), options.cancel, options.counters);
    std::optional<SideTableWriter> hot_songs;  // stopped and joined before `source` goes
    try {
      for (const PlanEntry& entry : CopyPlan()) {
        if (entry.table == PlanTable::kSongs && WritesHotSongsAside(options)) {
          try {
            hot_songs.emplace(target, source, PlanEntryFor(PlanTable::kHotSongs), options.now);
          } catch (const std::system_error&) {
            // No thread for it: both song tables go on the job's connection.
          }
        }
        const int64_t rows =
            entry.table == PlanTable::kHotSongs && hot_songs
                ? CompleteSideTable(context, source, target_database, hot_songs, entry)
                : CopyTable(context, source, target_database, entry);
        result.tables.push_back({std::string(entry.target_table), rows});
        if (options.counters != nullptr) options.counters->Finish(context.plan_index, rows);
        ++context.plan_index;
      }
    } catch (const CancelledError&) {
      throw;
    } catch (const ConversionError&) {
      hot_songs.reset();  // nothing else reads the source while it is checked
      // A source saved over while it is read looks damaged; say what happened.
      source_database.CheckUnchanged();
      throw;
    }
    target_database.Close();
    source_database.CheckUnchanged();  // before the catalogue replaces the old one
  }
  temporary.Publish(target);
  return result;
}

}  // namespace ktvcat

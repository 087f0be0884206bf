#include "conversion/job/run_conversion.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/job/copy_context.h"
#include "conversion/job/copy_plan.h"
#include "conversion/job/copy_table.h"
#include "conversion/job/source_selects.h"
#include "conversion/query/source_database.h"
#include "conversion/sqlite/sqlite_database.h"
#include "conversion/target/target_file.h"
#include "conversion/target/target_lock.h"
#include "conversion/target/target_problem.h"
#include "conversion/target/temp_file.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;

// The selects that read the same rows of one table in several orders: the
// song tables'.
std::vector<std::string_view> SongTableSelects() {
  std::vector<std::string_view> selects;
  for (const PlanEntry& entry : CopyPlan()) {
    if (entry.kind == TableKind::kSong) selects.push_back(entry.select);
  }
  return selects;
}

}  // namespace

ConversionResult RunConversion(const ConversionOptions& options) {
  ErrorKind target_kind = ErrorKind::kOther;
  if (std::string problem = TargetProblem(options.target_path, &target_kind); !problem.empty()) {
    throw ConversionError(problem, target_kind);
  }
  // Nothing is touched until the target has passed every check.
  const fs::path target = FileToReplace(options.target_path);
  std::error_code same_error;
  if (fs::equivalent(target, options.source_path, same_error)) {
    throw ConversionError("the target " + options.target_path +
                          " is the source database itself; choose another target file");
  }
  if (!options.replace_any_file) CheckReplacesOnlyACatalogue(options.target_path, target);

  const TargetLock lock(target, options.target_path, options.wait_for_lock, options.cancel);
  RemoveStaleTemporaryFiles(target, options.source_path);  // left by runs that were killed
  TemporaryFile temporary(target);

  CopyContext context{options.progress, options.counters, options.cancel, options.song_row_pause,
                      options.now};
  ConversionResult result;
  {
    SqliteDatabase target_database(temporary.path().string(), SqliteWriteMode::kPrivateFile);
    SourceDatabase source_database(options.source_path);
    SourceSelects source(source_database, SongTableSelects(), options.cancel, options.counters);
    try {
      for (const PlanEntry& entry : CopyPlan()) {
        const int64_t rows = CopyTable(context, source, target_database, entry);
        result.tables.push_back({std::string(entry.target_table), rows});
        if (options.counters != nullptr) options.counters->Finish(context.plan_index, rows);
        ++context.plan_index;
      }
    } catch (const CancelledError&) {
      throw;
    } catch (const ConversionError&) {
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

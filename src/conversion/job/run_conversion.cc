#include "conversion/job/run_conversion.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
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
#include "conversion/job/sqlite_database.h"
#include "conversion/job/target_file.h"
#include "conversion/job/target_lock.h"
#include "conversion/job/temp_file.h"
#include "conversion/query/source_database.h"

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

std::string TargetProblem(const std::string& target_path, ErrorKind* kind) {
  ErrorKind unused_kind;
  if (kind == nullptr) kind = &unused_kind;
  *kind = ErrorKind::kOther;
  if (target_path.empty()) return "no target file was given";
  if (!fs::path(target_path).has_filename()) {
    return "the target " + target_path + " does not name a file";
  }
  fs::path target;
  try {
    target = FileToReplace(target_path);  // a device, a FIFO, a dangling link, ...
  } catch (const ConversionError& e) {
    return e.what();
  }
  if (!target.has_filename()) return "the target " + target_path + " does not name a file";
  const std::string cannot_write = "cannot write the catalogue " + target.string() + ": ";

  const fs::path folder = FolderOf(target);
  *kind = ErrorKind::kTargetFolderNotWritable;
  std::error_code error;
  const fs::file_status folder_status = fs::status(folder, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    return cannot_write + "the folder " + folder.string() +
           " cannot be reached: " + error.message();
  }
  if (!fs::is_directory(folder_status)) {
    return cannot_write + "the folder " + folder.string() +
           (fs::exists(folder_status) ? " is not a folder" : " does not exist");
  }
  // The catalogue is built beside the target and renamed over it, so the
  // folder itself must let us create, rename and remove files.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return cannot_write + "cannot create files in the folder " + folder.string() + ": " +
           std::strerror(errno);
  }

  // The rename at the end replaces a file; anything else there is found now,
  // before any work.
  *kind = ErrorKind::kTargetNotReplaceable;
  const fs::file_status status = fs::status(target, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    return cannot_write + "it cannot be reached: " + error.message();
  }
  if (fs::is_directory(status)) return cannot_write + "it is a folder, not a file";
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    return cannot_write + "it is not a regular file";
  }
  *kind = ErrorKind::kOther;
  return "";
}

}  // namespace ktvcat

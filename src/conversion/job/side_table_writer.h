// A table of the copy plan filled on a second SQLite connection, on a thread
// of its own, while the job's connection fills another table: the hot-song
// table, written while the song table is written.
//
// The table goes into a private side file beside the target: a TemporaryFile
// for the same target (the same naming, mode and removal, and the same stale
// file rule for a run that was killed; the job holds the target's lock the
// whole time). Its rows come from the song table's shared read only
// (SourceSelects::ExecuteShared); the side writer never reads the source
// file, so the job's thread may. It sends no progress messages and moves no
// counters: the job's thread tells the table's progress when it reaches the
// table. Once it is done, TransferTable (table_transfer.h) moves the table
// into the catalogue.

#ifndef KTVCAT_CONVERSION_JOB_SIDE_TABLE_WRITER_H_
#define KTVCAT_CONVERSION_JOB_SIDE_TABLE_WRITER_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "conversion/job/copy_plan.h"
#include "conversion/job/source_selects.h"
#include "conversion/target/temp_file.h"

namespace ktvcat {

// The side connection's page cache: half the job's. The rows go to the end of
// the table, and the code index, filled at random places, fits (950 000 codes
// take about 18 MB), while the job's connection keeps its own cache at the
// same time.
inline constexpr std::string_view kSideTableCacheSize = "PRAGMA cache_size=-32768;";

class SideTableWriter {
 public:
  // Starts the thread that creates the side file for `target` and copies
  // `entry` into it with CopyTable: the same create statement, select, insert
  // and values, the new-song flag computed from `now` (empty means the local
  // clock) as the job computes it, and no pause. `source` and `entry` must
  // outlive this object. Throws only when the thread cannot start.
  SideTableWriter(const std::string& target, SourceSelects& source, const PlanEntry& entry,
                  std::function<double()> now);
  // Stops the thread (between rows) and joins it, then removes the side file.
  // Never throws.
  ~SideTableWriter();
  SideTableWriter(const SideTableWriter&) = delete;
  SideTableWriter& operator=(const SideTableWriter&) = delete;

  // Waits until the table is complete and its connection closed; stops the
  // thread when `cancel` (may be null) is set meanwhile. Returns the number
  // of rows. Throws what the copy threw (CancelledError once stopped).
  int64_t Wait(const std::atomic<bool>* cancel);

  // The side file, after Wait returned.
  const std::string& path() const { return file_->path(); }

 private:
  void Run(const std::string& target);

  SourceSelects& source_;
  const PlanEntry& entry_;
  const std::function<double()> now_;
  std::atomic<bool> stop_{false};
  std::optional<TemporaryFile> file_;  // removed after the thread is joined

  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  int64_t rows_ = 0;
  std::exception_ptr failure_;

  std::jthread thread_;  // last: joined before the members above go
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_SIDE_TABLE_WRITER_H_

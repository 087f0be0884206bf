// The conversion job: rebuilds the target SQLite catalogue from the source
// Access database by running the copy plan, on the calling thread.
//
// The catalogue is built in a temporary file in the target's folder and
// renamed over the target only after all six tables are committed and the
// database is closed. On failure or cancellation the temporary file is
// removed and an existing target stays byte for byte as it was.

#ifndef KTVCAT_CONVERSION_JOB_RUN_CONVERSION_H_
#define KTVCAT_CONVERSION_JOB_RUN_CONVERSION_H_

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "conversion/job/progress_channel.h"

namespace ktvcat {

// Live counters that the job updates and another thread may poll (progress bars).
struct ConversionProgress {
  std::atomic<int> table_index{-1};        // copy-plan entry being copied, -1 before the first
  std::atomic<int64_t> rows_done{0};       // rows copied of that entry
  std::atomic<int64_t> rows_expected{-1};  // rows that entry will copy, -1 when unknown
  // Entries completed so far; entry i < tables_finished copied finished_rows[i]
  // rows. finished_rows[i] is written before tables_finished moves past i.
  static constexpr int kMaxEntries = 6;
  std::atomic<int> tables_finished{0};
  std::array<std::atomic<int64_t>, kMaxEntries> finished_rows{};
};

struct ConversionOptions {
  std::string target_path;  // the SQLite file to (re)build
  std::string source_path;  // the Access .mdb file
  // Pause after each song row (both song tables). The window keeps 1 ms.
  std::chrono::milliseconds song_row_pause{1};
  // "Now" for the new-song flag, as a local OLE date; empty means the local clock.
  std::function<double()> now;
  ProgressChannel* progress = nullptr;        // may be null; not closed by the job
  ConversionProgress* counters = nullptr;     // may be null
  const std::atomic<bool>* cancel = nullptr;  // may be null; checked between rows
};

struct TableSummary {
  std::string name;  // the target table's name
  int64_t rows = 0;
};

struct ConversionResult {
  std::vector<TableSummary> tables;  // the six plan entries in order
};

// Runs the whole job. Throws ConversionError (CancelledError on cancellation)
// with a message a user can act on, e.g.
// "ok_song, row 1234: UNIQUE constraint failed: Ok_Song.S_Code".
ConversionResult RunConversion(const ConversionOptions& options);

// True when a file at `target_path` could be replaced by a run: its folder
// lets us create and rename files, and an existing file there is a regular
// file (or a link to one). For the window's pre-flight check.
bool TargetCanBeReplaced(const std::string& target_path);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_RUN_CONVERSION_H_

// How `ktvcat convert` shows a running conversion on stderr.
//
// On a terminal a one-line bar is redrawn a few times a second: the table being
// copied, rows done of rows to copy, rows per second and elapsed time. Elsewhere
// (a log file, a pipe) one line is written per finished table. Both read the
// job's live counters (ConversionProgress) from a thread of their own; the job
// itself never waits for the display and never draws anything per row.

#ifndef KTVCAT_CLI_PROGRESS_DISPLAY_H_
#define KTVCAT_CLI_PROGRESS_DISPLAY_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "conversion/job/run_conversion.h"

namespace ktvcat::cli {

// One reading of the job's counters, with the names and times the display adds.
struct ProgressSnapshot {
  int table_index = -1;  // copy-plan entry being copied, -1 before the first
  int table_count = 0;   // entries in the plan
  std::string table_name;
  int64_t rows_done = 0;
  int64_t rows_expected = -1;  // -1 when unknown
  // Before the entry's first row: reading its source table (rows_read of
  // rows_to_read, -1 when unknown) or sorting it (ConversionProgress::Phase).
  int phase = ConversionProgress::kCopying;
  int64_t rows_read = 0;
  int64_t rows_to_read = -1;
  double table_seconds = 0;    // since this entry started
  double elapsed_seconds = 0;  // since the run started
};

// The bar line for `snapshot`, at most `width` - 1 columns wide (so that the
// terminal never wraps it), without carriage return or line end, e.g.
// "[5/6] Ok_Song [########------------] 1234/5678  21%  4567 rows/s  3.2 s".
// Without an expected count the bar and percentage are left out. While the
// entry reads or sorts its source table it says so instead of the rows:
// "[5/6] Ok_Song: reading the source table  42%  1.1 s", "[5/6] Ok_Song: sorting
// 3.9 s".
std::string FormatProgressBar(const ProgressSnapshot& snapshot, int width);

// The line for a finished table without a terminal, without line end:
// "OK_LANGUAGE: 12 rows".
std::string FormatTableDone(std::string_view table_name, int64_t rows);

// The human summary of a successful run, one line per table (unless
// `with_tables` is false) and a last line with the seconds, each ending in '\n'.
std::string FormatSummary(const ConversionResult& result, double elapsed_seconds,
                          bool with_tables = true);

enum class ProgressStyle {
  kNone,   // --quiet
  kBar,    // a terminal
  kLines,  // anything else
};

// Draws the progress of one run from a thread of its own until Finish() or
// destruction. `counters` must outlive this object; `table_names[i]` names
// entry i, by default the counters' own labels. Writes only to `out`; the bar is as wide as the
// terminal on `terminal_fd`. Throws std::system_error when its thread cannot be created.
class ProgressDisplay {
 public:
  ProgressDisplay(ProgressStyle style, const ConversionProgress& counters,
                  std::vector<std::string> table_names, std::ostream& out,
                  std::chrono::milliseconds interval, int terminal_fd = 2);
  ProgressDisplay(ProgressStyle style, const ConversionProgress& counters, std::ostream& out,
                  std::chrono::milliseconds interval, int terminal_fd = 2)
      : ProgressDisplay(style, counters, counters.labels, out, interval, terminal_fd) {}
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // Stops the thread. A bar is erased; in line mode, the tables of `result`
  // (may be null after a failure) not reported yet get their lines, with the
  // exact counts of the result. Idempotent.
  void Finish(const ConversionResult* result);

 private:
  void Run();
  void DrawOnce();
  // The lines of the tables that finished since the last call (lines style).
  std::string TakeFinishedLines();
  ProgressSnapshot Snapshot() const;

  const ProgressStyle style_;
  const ConversionProgress& counters_;
  const std::vector<std::string> table_names_;
  std::ostream& out_;
  const std::chrono::milliseconds interval_;
  const int terminal_fd_;
  const std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point table_start_;
  int last_index_ = -1;
  int last_phase_ = ConversionProgress::kCopying;
  bool bar_drawn_ = false;
  int tables_reported_ = 0;  // finished tables already written (lines style)

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool finished_ = false;
  std::thread thread_;
};

// The width of the terminal on file descriptor `fd`, or 80 when unknown.
int TerminalWidth(int fd);

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_PROGRESS_DISPLAY_H_

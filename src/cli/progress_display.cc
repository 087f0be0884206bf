/*
 * Shows a running job from a second thread, which polls the job's atomic counters and writes to
 * the given stream. The constructor starts that thread, Run draws and sleeps in turn, and Finish
 * stops and joins it before writing the last output. The mutex guards only the two stop flags. The
 * other changing members, such as the count of tables reported, belong to the drawing thread until
 * the join and to Finish after it, so nothing else may touch them in between. The Format functions
 * keep no state and work from their arguments alone.
 */
#include "cli/progress_display.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "conversion/platform/console.h"

namespace ktvcat::cli {
namespace {

constexpr int kBarCells = 20;

std::string Printf(const char* format, auto... args) {
  char buffer[256];
  int n = std::snprintf(buffer, sizeof buffer, format, args...);
  // snprintf returns the length it wanted, which can exceed the buffer, or a negative number on
  // failure. The clamp cuts the first to 255 characters and turns the second into an empty text.
  // Table names are appended outside this helper, so they are not cut here.
  return std::string(buffer, std::clamp(n, 0, static_cast<int>(sizeof buffer) - 1));
}

std::string FormatRate(int64_t rows, double seconds) {
  // The first draw of an entry has zero seconds, since DrawOnce has just reset the start time;
  // this avoids dividing by it.
  if (seconds <= 0) return "- rows/s";
  return Printf("%.0f rows/s", static_cast<double>(rows) / seconds);
}

}  // namespace

std::string FormatProgressBar(const ProgressSnapshot& snapshot, int width) {
  std::string line;
  if (snapshot.table_index < 0) {
    line = "starting";
  } else {
    line = Printf("[%d/%d] ", snapshot.table_index + 1, snapshot.table_count);
    line += snapshot.table_name;
    if (snapshot.phase == ConversionProgress::kReading) {
      line += ": reading the source table";
      if (snapshot.rows_to_read > 0) {
        // Capped so that a count running past its estimate still shows 100%.
        const int64_t read = std::min(snapshot.rows_read, snapshot.rows_to_read);
        line += Printf(" %3d%%", static_cast<int>(read * 100 / snapshot.rows_to_read));
      }
    } else if (snapshot.phase == ConversionProgress::kSorting) {
      line += ": sorting";
    } else if (snapshot.rows_expected >= 0) {
      const int64_t expected = snapshot.rows_expected;
      // The cap also keeps the number of '-' cells from going negative. 1500 of 2000 rows fills 15
      // of 20 cells at 75%; 2100 of 2000 gives a full bar at 100%, while the text still prints the
      // real 2100. An expected count of 0 is shown as complete, which avoids a division by zero.
      const int64_t done = std::min(snapshot.rows_done, expected);
      const int filled = expected == 0 ? kBarCells : static_cast<int>(done * kBarCells / expected);
      const int percent = expected == 0 ? 100 : static_cast<int>(done * 100 / expected);
      line += " [" + std::string(filled, '#') + std::string(kBarCells - filled, '-') + "] ";
      line += Printf("%" PRId64 "/%" PRId64 " %3d%%", snapshot.rows_done, expected, percent);
    } else {
      line += Printf(" %" PRId64 " rows", snapshot.rows_done);
    }
    if (snapshot.phase == ConversionProgress::kCopying) {
      line += "  " + FormatRate(snapshot.rows_done, snapshot.table_seconds);
    }
  }
  line += Printf("  %.1f s", snapshot.elapsed_seconds);
  // A width of 0 or less gives an empty line instead of a wrapped, huge limit.
  const size_t limit = static_cast<size_t>(std::max(width - 1, 0));
  if (line.size() > limit) line.resize(limit);
  return line;
}

std::string FormatTableDone(std::string_view table_name, int64_t rows) {
  return std::string(table_name) + Printf(": %" PRId64 " %s", rows, rows == 1 ? "row" : "rows");
}

std::string FormatSummary(const ConversionResult& result, double elapsed_seconds,
                          bool with_tables) {
  // The longest name sets the padding, so that the counts line up in one column.
  size_t name_width = 0;
  for (const TableSummary& table : result.tables) {
    name_width = std::max(name_width, table.name.size());
  }
  std::string text;
  for (const TableSummary& table : result.tables) {
    if (!with_tables) break;
    text += "  " + table.name + std::string(name_width - table.name.size(), ' ');
    text += Printf(" %10" PRId64 " %s\n", table.rows, table.rows == 1 ? "row" : "rows");
  }
  text += Printf("converted %zu tables in %.2f s\n", result.tables.size(), elapsed_seconds);
  return text;
}

// table_start_ copies start_, which works because start_ is declared before it in the class. The
// thread starts in the body, when every member is ready for it. With kNone there is no thread, and
// Finish writes nothing.
ProgressDisplay::ProgressDisplay(ProgressStyle style, const ConversionProgress& counters,
                                 std::vector<std::string> table_names, std::ostream& out,
                                 std::chrono::milliseconds interval, int terminal_fd)
    : style_(style),
      counters_(counters),
      table_names_(std::move(table_names)),
      out_(out),
      interval_(interval),
      terminal_fd_(terminal_fd),
      start_(std::chrono::steady_clock::now()),
      table_start_(start_) {
  if (style_ != ProgressStyle::kNone) thread_ = std::thread([this] { Run(); });
}

// Covers a run that ends by an exception: destroying a thread that is still joinable would end the
// process. After an earlier Finish this call returns at once.
ProgressDisplay::~ProgressDisplay() { Finish(nullptr); }

void ProgressDisplay::Finish(const ConversionResult* result) {
  {
    // stop_ changes under the mutex, so the change cannot fall between Run's test of it and its
    // wait, where the wake-up would be lost. The lock is released before the join, because Run
    // needs it to leave its wait.
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();

  if (style_ == ProgressStyle::kBar && bar_drawn_) {
    // Returns to the start of the line and erases to its end, so that later output begins on a
    // clean line.
    out_ << "\r\x1b[K" << std::flush;
  } else if (style_ == ProgressStyle::kLines) {
    // The tables that finished after the last poll (also when the run failed).
    std::string text = TakeFinishedLines();
    const size_t table_count = result != nullptr ? result->tables.size() : 0;
    // Goes on where TakeFinishedLines stopped, so no table is reported twice: with 4 of 6
    // reported, entries 4 and 5 follow. This also covers entries beyond kMaxEntries, which the
    // counters do not report.
    for (size_t i = tables_reported_; i < table_count; ++i) {
      text += FormatTableDone(result->tables[i].name, result->tables[i].rows) + "\n";
    }
    out_ << text << std::flush;
  }
}

void ProgressDisplay::Run() {
  // Draws at least once, however short the run.
  std::unique_lock lock(mutex_);
  do {
    // Unlocked while drawing, so slow output does not keep Finish from setting stop_.
    lock.unlock();
    DrawOnce();
    lock.lock();
    // Sleeps for the interval but ends early once stop_ is set; a spurious wake-up goes back to
    // waiting.
    wake_.wait_for(lock, interval_, [this] { return stop_; });
  } while (!stop_);
}

ProgressSnapshot ProgressDisplay::Snapshot() const {
  ProgressSnapshot snapshot;
  snapshot.table_count = static_cast<int>(table_names_.size());
  // Read the entry before and after its counts, so that counts read while the
  // job moves to the next entry are not taken for the new entry's.
  int index;
  // The default loads are sequentially consistent, so the second look at the index cannot be moved
  // ahead of the counts. Weaker ordering would undo the check.
  do {
    index = counters_.table_index.load();
    snapshot.rows_expected = counters_.rows_expected.load();
    snapshot.rows_done = counters_.rows_done.load();
    snapshot.phase = counters_.phase.load();
    snapshot.rows_read = counters_.rows_read.load();
    snapshot.rows_to_read = counters_.rows_to_read.load();
  } while (index != counters_.table_index.load());
  snapshot.table_index = index;
  if (index >= 0 && index < snapshot.table_count) {
    snapshot.table_name = table_names_[index];
  } else if (index >= 0) {
    snapshot.table_name = "table " + std::to_string(index + 1);
  }
  return snapshot;
}

void ProgressDisplay::DrawOnce() {
  ProgressSnapshot snapshot = Snapshot();
  const auto now = std::chrono::steady_clock::now();
  // The rate counts from the entry's start, or from the end of its reading
  // and sorting, which copy no rows.
  if (snapshot.table_index != last_index_ || snapshot.phase != last_phase_) {
    last_index_ = snapshot.table_index;
    last_phase_ = snapshot.phase;
    table_start_ = now;
  }
  snapshot.elapsed_seconds = std::chrono::duration<double>(now - start_).count();
  snapshot.table_seconds = std::chrono::duration<double>(now - table_start_).count();

  if (style_ == ProgressStyle::kBar) {
    // The line is drawn over the old one, and the erase code at its end removes what a longer
    // earlier line left behind. The width is asked for at each draw, so a resized terminal is
    // followed.
    out_ << "\r" + FormatProgressBar(snapshot, TerminalWidth(terminal_fd_)) + "\x1b[K"
         << std::flush;
    bar_drawn_ = true;
  } else {
    const std::string text = TakeFinishedLines();
    if (!text.empty()) out_ << text << std::flush;
  }
}

std::string ProgressDisplay::TakeFinishedLines() {
  // The job publishes each finished entry's count before it moves on, so
  // every table gets its exact count however short it was.
  const int finished = std::min(counters_.tables_finished.load(std::memory_order_acquire),
                                ConversionProgress::kMaxEntries);
  std::string text;
  for (; tables_reported_ < finished; ++tables_reported_) {
    const std::string name = tables_reported_ < static_cast<int>(table_names_.size())
                                 ? table_names_[tables_reported_]
                                 : "table " + std::to_string(tables_reported_ + 1);
    const int64_t rows = counters_.finished_rows[tables_reported_].load(std::memory_order_relaxed);
    text += FormatTableDone(name, rows) + "\n";
  }
  return text;
}

int TerminalWidth(int fd) {
  const int columns = platform::TerminalColumns(fd);
  return columns > 0 ? columns : 80;
}

}  // namespace ktvcat::cli

// The live progress of a job over the tables of the copy plan: a conversion,
// a check or a comparison. The job moves it entry by entry through the
// methods below; another thread (a progress display) polls the counters
// without locks and names entry i by labels()[i]. One slot per copy-plan
// entry at most.

#ifndef KTVCAT_CONVERSION_JOB_CONVERSION_PROGRESS_H_
#define KTVCAT_CONVERSION_JOB_CONVERSION_PROGRESS_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "conversion/job/copy_plan.h"

namespace ktvcat {

struct ConversionProgress {
  static constexpr int kMaxEntries = kCopyPlanSize;

  // Without labels (a job whose progress nobody names) or with one label per
  // entry the job goes through; entries past kMaxEntries are not published.
  ConversionProgress() = default;
  explicit ConversionProgress(std::vector<std::string> entry_labels)
      : labels(std::move(entry_labels)) {}
  ConversionProgress(const ConversionProgress&) = delete;
  ConversionProgress& operator=(const ConversionProgress&) = delete;

  // The entries of a conversion: the target tables of the copy plan in order.
  static std::vector<std::string> ConversionLabels();

  // Entry `index` starts: no rows done, `expected` rows to come (-1 when not
  // known yet).
  void Enter(int index, int64_t expected = -1) {
    rows_done.store(0, std::memory_order_relaxed);
    rows_expected.store(expected, std::memory_order_relaxed);
    table_index.store(index, std::memory_order_relaxed);
  }
  // The current entry will take `expected` rows (-1 when unknown).
  void Expect(int64_t expected) { rows_expected.store(expected, std::memory_order_relaxed); }
  // `rows` rows of the current entry are done.
  void Done(int64_t rows) { rows_done.store(rows, std::memory_order_relaxed); }
  // Entry `index` is complete with `rows` rows: a poller sees its count
  // before it sees the entry finished.
  void Finish(int index, int64_t rows) {
    if (index < 0 || index >= kMaxEntries) return;
    finished_rows[index].store(rows, std::memory_order_relaxed);
    tables_finished.store(index + 1, std::memory_order_release);
  }

  const std::vector<std::string> labels;  // names of the entries, in order; may be empty

  std::atomic<int> table_index{-1};        // entry being worked on, -1 before the first
  std::atomic<int64_t> rows_done{0};       // rows done of that entry
  std::atomic<int64_t> rows_expected{-1};  // rows that entry will take, -1 when unknown
  // Entries completed so far; entry i < tables_finished took finished_rows[i]
  // rows. finished_rows[i] is written before tables_finished moves past i.
  std::atomic<int> tables_finished{0};
  std::array<std::atomic<int64_t>, kMaxEntries> finished_rows{};

  // What the entry does before its first row is copied, when its select
  // must read and sort a whole table first (the song tables): reading (with
  // rows_read of rows_to_read) or sorting; kCopying the rest of the time.
  enum Phase : int { kCopying = 0, kReading = 1, kSorting = 2 };
  std::atomic<int> phase{kCopying};
  std::atomic<int64_t> rows_read{0};      // about: counted every few thousand rows
  std::atomic<int64_t> rows_to_read{-1};  // what the table's definition records, -1 unknown
};

inline std::vector<std::string> ConversionProgress::ConversionLabels() {
  std::vector<std::string> names;
  for (const PlanEntry& entry : CopyPlan()) names.emplace_back(entry.target_table);
  return names;
}

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_CONVERSION_PROGRESS_H_

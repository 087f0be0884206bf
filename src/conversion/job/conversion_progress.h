// The job's live counters: updated by the job as it copies, polled by another
// thread (a progress bar) without locks. One slot per copy-plan entry.

#ifndef KTVCAT_CONVERSION_JOB_CONVERSION_PROGRESS_H_
#define KTVCAT_CONVERSION_JOB_CONVERSION_PROGRESS_H_

#include <array>
#include <atomic>
#include <cstdint>

#include "conversion/job/copy_plan.h"

namespace ktvcat {

struct ConversionProgress {
  static constexpr int kMaxEntries = kCopyPlanSize;

  std::atomic<int> table_index{-1};        // copy-plan entry being copied, -1 before the first
  std::atomic<int64_t> rows_done{0};       // rows copied of that entry
  std::atomic<int64_t> rows_expected{-1};  // rows that entry will copy, -1 when unknown
  // Entries completed so far; entry i < tables_finished copied finished_rows[i]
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

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_CONVERSION_PROGRESS_H_

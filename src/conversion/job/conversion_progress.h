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
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_CONVERSION_PROGRESS_H_

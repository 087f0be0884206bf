// Asking a cancel check now and then from a long loop (reading a table,
// sorting its rows) without paying for it on every step.

#ifndef KTVCAT_CONVERSION_QUERY_CANCEL_POLL_H_
#define KTVCAT_CONVERSION_QUERY_CANCEL_POLL_H_

#include <cstdint>
#include <functional>
#include <utility>

#include "conversion/base/error.h"

namespace ktvcat {

// Answers true when the work should stop. An empty check never stops.
using CancelCheck = std::function<bool()>;

// Asks `cancelled` once every `interval` calls of Tick and throws
// CancelledError when it answers true.
class CancelPoll {
 public:
  CancelPoll(CancelCheck cancelled, uint32_t interval)
      : cancelled_(std::move(cancelled)), interval_(interval) {}

  void Tick() {
    if (++count_ < interval_) return;
    count_ = 0;
    ThrowIfCancelled();
  }
  void ThrowIfCancelled() const {
    if (cancelled_ && cancelled_()) throw CancelledError();
  }

 private:
  CancelCheck cancelled_;
  uint32_t interval_;
  uint32_t count_ = 0;
};

// How often the select engine asks: every this many rows read, and every this
// many comparisons while sorting.
inline constexpr uint32_t kRowsBetweenCancelChecks = 4096;
inline constexpr uint32_t kComparisonsBetweenCancelChecks = 1 << 16;

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_CANCEL_POLL_H_

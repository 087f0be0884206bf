/*
 * Sleeps until a deadline, measures how far the sleep missed it, and carries that error into the
 * next call.
 */
#include "conversion/job/row_pacer.h"

#include <thread>
#include <utility>

namespace ktvcat {

RowPacer::RowPacer(std::chrono::nanoseconds pause, Timer timer)
    : pause_(pause), timer_(std::move(timer)) {
  if (!timer_.now) timer_.now = [] { return Clock::now(); };
  if (!timer_.sleep_until) {
    timer_.sleep_until = [](Clock::time_point until) { std::this_thread::sleep_until(until); };
  }
}

void RowPacer::PauseAfterRow() {
  if (pause_ <= std::chrono::nanoseconds::zero()) return;
  const std::chrono::nanoseconds wanted = pause_ - overshoot_;
  if (wanted <= std::chrono::nanoseconds::zero()) {
    // With a 1 ms pause and 2.5 ms overshot, wanted is -1.5 ms: this call skips its sleep and
    // leaves 1.5 ms to later rows.
    overshoot_ = -wanted;
    return;
  }
  const Clock::time_point start = timer_.now();
  timer_.sleep_until(start + wanted);
  overshoot_ = std::chrono::duration_cast<std::chrono::nanoseconds>(timer_.now() - start) - wanted;
}

}  // namespace ktvcat

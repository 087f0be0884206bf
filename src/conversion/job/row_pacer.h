// The pause after each song row. Every row asks for the same pause; time that
// one sleep overshoots is taken off the next ones, so a table of N rows sleeps
// at least N x pause in all and hardly more, however coarse the timer.

#ifndef KTVCAT_CONVERSION_JOB_ROW_PACER_H_
#define KTVCAT_CONVERSION_JOB_ROW_PACER_H_

#include <chrono>
#include <functional>

namespace ktvcat {

class RowPacer {
 public:
  using Clock = std::chrono::steady_clock;

  // The clock and the sleep, replaceable for tests; empty means the real ones.
  struct Timer {
    std::function<Clock::time_point()> now;
    std::function<void(Clock::time_point)> sleep_until;
  };

  explicit RowPacer(std::chrono::nanoseconds pause, Timer timer = {});

  // Sleeps for the pause less what earlier sleeps overshot; returns at once
  // when the pause is zero or the overshoot still covers it.
  void PauseAfterRow();

  // Time slept beyond the pauses asked for so far (negative after an early wake-up).
  std::chrono::nanoseconds overshoot() const { return overshoot_; }

 private:
  std::chrono::nanoseconds pause_;
  Timer timer_;
  std::chrono::nanoseconds overshoot_{0};
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_ROW_PACER_H_

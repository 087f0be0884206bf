/*
 * Checks how RowPacer spreads a fixed pause over rows, on simulated time, so no test really waits.
 * The pacer reads the time and sleeps through the two callbacks from FakeTimer::timer(); each
 * sleep logs the length asked for and moves the clock, and the tests then compare that log and the
 * total time slept.
 */
#include "conversion/job/row_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace ktvcat {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

// A clock that moves only when the pacer sleeps; each sleep overshoots its
// target by the next of the given amounts.
class FakeTimer {
 public:
  explicit FakeTimer(std::vector<microseconds> overshoots) : overshoots_(std::move(overshoots)) {}

  // Both callbacks capture this, so the FakeTimer must outlive every use the pacer makes of them;
  // the tests declare it first.
  RowPacer::Timer timer() {
    return {[this] { return now_; },
            [this](RowPacer::Clock::time_point until) {
              // Must be taken before now_ moves, or the length would come out as zero or negative.
              requested_.push_back(std::chrono::duration_cast<microseconds>(until - now_));
              // Sleeps past the end of the list are exact.
              const microseconds extra =
                  sleeps_ < overshoots_.size() ? overshoots_[sleeps_] : microseconds(0);
              ++sleeps_;
              now_ = until + extra;
            }};
  }
  RowPacer::Clock::duration slept() const { return now_ - RowPacer::Clock::time_point(); }
  const std::vector<microseconds>& requested() const { return requested_; }

 private:
  std::vector<microseconds> overshoots_;
  size_t sleeps_ = 0;
  RowPacer::Clock::time_point now_{};
  std::vector<microseconds> requested_;
};

TEST(RowPacerTest, ExactSleepsAskForTheWholePauseEachTime) {
  FakeTimer clock({});
  RowPacer pacer(std::chrono::milliseconds(1), clock.timer());
  for (int i = 0; i < 3; ++i) pacer.PauseAfterRow();
  EXPECT_EQ(clock.requested(), (std::vector<microseconds>(3, microseconds(1000))));
  EXPECT_EQ(clock.slept(), std::chrono::milliseconds(3));
}

TEST(RowPacerTest, OvershootIsTakenOffTheNextPauses) {
  // 1000 us asked: 1080 slept, so 920 is asked next; 2500 over skips two pauses.
  FakeTimer clock({microseconds(80), microseconds(0), microseconds(2500), microseconds(0)});
  RowPacer pacer(std::chrono::milliseconds(1), clock.timer());
  for (int i = 0; i < 6; ++i) pacer.PauseAfterRow();
  // The 2500 us excess shrinks to 1500 and then 500 over the two skipped rows, so the sixth row
  // asks for 1000 - 500 = 500.
  EXPECT_EQ(clock.requested(), (std::vector<microseconds>{microseconds(1000), microseconds(920),
                                                          microseconds(1000), microseconds(500)}));
  // Never less than rows x pause in all, and no more than the last overshoot beyond it.
  EXPECT_EQ(clock.slept(), std::chrono::milliseconds(6));
  EXPECT_EQ(pacer.overshoot(), nanoseconds(0));
}

TEST(RowPacerTest, TotalStaysAtLeastRowsTimesPause) {
  std::vector<microseconds> overshoots;
  // Values run from 0 to 399 us, which gives the strict 400 us bound below.
  for (int i = 0; i < 1000; ++i) overshoots.push_back(microseconds((i * 37) % 400));
  FakeTimer clock(overshoots);
  RowPacer pacer(std::chrono::milliseconds(1), clock.timer());
  for (int rows = 1; rows <= 1000; ++rows) {
    pacer.PauseAfterRow();
    ASSERT_GE(clock.slept(), std::chrono::milliseconds(rows));
    ASSERT_LT(clock.slept(), std::chrono::milliseconds(rows) + microseconds(400));
  }
}

TEST(RowPacerTest, ZeroPauseNeverSleeps) {
  FakeTimer clock({});
  RowPacer pacer(std::chrono::milliseconds(0), clock.timer());
  for (int i = 0; i < 10; ++i) pacer.PauseAfterRow();
  // Even a zero-length sleep would be logged, so an empty log shows the sleep callback was never
  // called.
  EXPECT_TRUE(clock.requested().empty());
}

}  // namespace
}  // namespace ktvcat

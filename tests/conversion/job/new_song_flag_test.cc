/*
 * Checks that NewSongFlag, given the current time and a song's input date as day counts, gives 1
 * while they lie less than thirty days apart and 0 from exactly thirty on.
 */
#include "conversion/job/new_song_flag.h"

#include <gtest/gtest.h>

#include "conversion/base/ole_date.h"

namespace ktvcat {
namespace {

struct FlagCase {
  const char* what;
  double age_days;  // now minus the input date
  int64_t flag;
};

TEST(NewSongFlagTest, NewWhileLessThanThirtyDaysOld) {
  const double now = OleDateFromCivil({2026, 12, 15, 4, 30, 0});
  const FlagCase cases[] = {
      {"today", 0.0, 1},
      {"29.9 days old", 29.9, 1},
      {"one second short of 30 days", 30.0 - 1.0 / 86400, 1},
      {"exactly 30 days old", 30.0, 0},
      {"30.1 days old", 30.1, 0},
      {"a year old", 365.0, 0},
      {"in the future", -3.5, 1},
  };
  for (const FlagCase& c : cases) {
    // The input date is worked back from now, so an age of -3.5 puts it three and a half days
    // ahead.
    EXPECT_EQ(NewSongFlag(now, now - c.age_days), c.flag) << c.what;
  }
}

TEST(NewSongFlagTest, ExactlyThirtyDaysBetweenWholeDates) {
  const double input = OleDateFromCivil({2026, 11, 15, 4, 30, 0});
  EXPECT_EQ(NewSongFlag(OleDateFromCivil({2026, 12, 15, 4, 30, 0}), input), 0);
  EXPECT_EQ(NewSongFlag(OleDateFromCivil({2026, 12, 15, 4, 29, 59}), input), 1);
}

TEST(NewSongFlagTest, MissingDateReadsAsZeroAndIsNotNew) {
  // Zero on this scale is 30 December 1899, over 46,000 days before.
  EXPECT_EQ(NewSongFlag(OleDateFromCivil({2026, 12, 15, 0, 0, 0}), 0.0), 0);
}

}  // namespace
}  // namespace ktvcat

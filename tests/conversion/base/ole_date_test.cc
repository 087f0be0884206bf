// OLE dates: the day count from 1899-12-30 (expected values computed with an
// independent calendar), the convention before the epoch, rounding, parsing.

#include "conversion/base/ole_date.h"

#include <gtest/gtest.h>

#include <string>

namespace ktvcat {
namespace {

// Gives dates a form that can be compared and printed on failure. The padded text takes 19
// characters for a four-digit year, well within the buffer.
std::string Text(const CivilDateTime& c) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                c.minute, c.second);
  return text;
}

TEST(OleDateTest, WholeDaysCountFromTheEpochBothWays) {
  const struct {
    CivilDateTime civil;
    double ole;
  } cases[] = {
      {{1899, 12, 30}, 0},     {{1900, 1, 1}, 2},      {{2000, 2, 29}, 36585},
      {{2026, 12, 15}, 46371}, {{1, 1, 1}, -693593},   {{9999, 12, 31}, 2958465},
      {{1899, 12, 29}, -1},    {{1800, 1, 1}, -36522},
  };
  // Exact comparison of doubles is sound here because whole day counts of this size have no
  // rounding error.
  for (const auto& c : cases) {
    EXPECT_EQ(OleDateFromCivil(c.civil), c.ole) << Text(c.civil);
    EXPECT_EQ(Text(CivilFromOleDate(c.ole)), Text(c.civil)) << c.ole;
  }
}

// The whole part of the value is a signed day count, and the size of the fraction is the time of
// day. A negative value therefore can't be treated as a plain offset in days from the epoch.
TEST(OleDateTest, TimeOfDayRunsForwardsAlsoBeforeTheEpoch) {
  EXPECT_EQ(OleDateFromCivil({2026, 12, 15, 12, 0, 0}), 46371.5);
  EXPECT_EQ(Text(CivilFromOleDate(46371.75)), "2026-12-15T18:00:00");
  // -1.25 is 1899-12-29 06:00:00, not 1899-12-28 18:00:00.
  EXPECT_EQ(OleDateFromCivil({1899, 12, 29, 6, 0, 0}), -1.25);
  EXPECT_EQ(Text(CivilFromOleDate(-1.25)), "1899-12-29T06:00:00");
  // The day part is 0, so this is noon on the epoch day itself, the same moment as +0.5.
  EXPECT_EQ(Text(CivilFromOleDate(-0.5)), "1899-12-30T12:00:00");
}

// The time is rounded to the millisecond, and its whole seconds are shown:
// a fraction of a second below .9995 does not count.
TEST(OleDateTest, ShowsTheWholeSecondsOfTheTimeRoundedToTheMillisecond) {
  // The offsets below are seconds divided by the 86400 seconds of a day. For example, 15.9996 s
  // rounds to 16.000 and shows 16, while 15.9994 s rounds to 15.999 and shows 15.
  const double day = 46371;  // 2026-12-15
  const struct {
    double ole;
    const char* text;
  } cases[] = {
      {day + (9 * 3600 + 15.6) / 86400, "2026-12-15T09:00:15"},
      {day + (9 * 3600 + 15.9996) / 86400, "2026-12-15T09:00:16"},
      {day + (9 * 3600 + 15.9994) / 86400, "2026-12-15T09:00:15"},
      {day + (9 * 3600 + 15.5) / 86400, "2026-12-15T09:00:15"},
      {day + (9 * 3600 + 15.0004) / 86400, "2026-12-15T09:00:15"},
      {day + 59.4 / 86400, "2026-12-15T00:00:59"},
      {day + 59.6 / 86400, "2026-12-15T00:00:59"},
      {day + 59.9999 / 86400, "2026-12-15T00:01:00"},
      // Midnight: rounding up to 24:00:00.000 carries into the next day.
      {day + 1 - 0.25 / 86400, "2026-12-15T23:59:59"},
      {day + 1 - 0.0002 / 86400, "2026-12-16T00:00:00"},
      // Before the epoch the time runs forwards too: -1.99999... is
      // 1899-12-29 at a hair before midnight.
      {-(2 - 0.25 / 86400), "1899-12-29T23:59:59"},
      {-(2 - 0.0002 / 86400), "1899-12-30T00:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(CivilFromOleDate(c.ole)), c.text) << std::to_string(c.ole);
  }
}

TEST(OleDateTest, EverySecondOfADayRoundTrips) {
  // 7 shares no factor with 60, so the steps still reach all 60 values of the seconds field while
  // the loop stays at 12343 rounds.
  for (int second = 0; second < 86400; second += 7) {
    const CivilDateTime civil{2024, 2, 29, second / 3600, second / 60 % 60, second % 60};
    // An ASSERT stops at the first mismatch, where an EXPECT could print thousands.
    ASSERT_EQ(Text(CivilFromOleDate(OleDateFromCivil(civil))), Text(civil));
    // A day in 1850 gives a negative value, whose fraction grows away from zero as the day goes
    // on, so this covers the other sign convention.
    const CivilDateTime before{1850, 6, 1, second / 3600, second / 60 % 60, second % 60};
    ASSERT_EQ(Text(CivilFromOleDate(OleDateFromCivil(before))), Text(before));
  }
}

TEST(OleDateTest, ParsesDatesAndDateTimes) {
  // Checked first because reading an empty optional is undefined behaviour.
  ASSERT_TRUE(ParseIsoDateTime("2024-02-29").has_value());
  EXPECT_EQ(Text(*ParseIsoDateTime("2024-02-29")), "2024-02-29T00:00:00");
  EXPECT_EQ(Text(*ParseIsoDateTime("2000-02-29T23:59:59")), "2000-02-29T23:59:59");
  EXPECT_EQ(Text(*ParseIsoDateTime("0001-01-01T00:00:00")), "0001-01-01T00:00:00");
  EXPECT_EQ(Text(*ParseIsoDateTime("9999-12-31T23:59:59")), "9999-12-31T23:59:59");
}

TEST(OleDateTest, RefusesTextsThatAreNotADateOrNameAnImpossibleOne) {
  // The texts up to "2026-1a-15" break the format; the later ones have the right shape but name an
  // impossible date or time. "+026-12-15" has the right length, so it catches a year parser that
  // accepts a sign. 1900 was no leap year, being divisible by 100 but not by 400, whereas
  // 2000-02-29 is accepted in the test above.
  for (const char* text : {"",
                           "yesterday",
                           "2026-12-1",
                           "2026/12/15",
                           "2026-12-15 12:00:00",
                           "2026-12-15T12:00",
                           "2026-12-15T12:00:00Z",
                           "2026-12-15T12:00:00.5",
                           "+026-12-15",
                           "2026-1a-15",
                           "0000-01-01",
                           "2026-13-01",
                           "2026-00-10",
                           "2026-02-29",
                           "1900-02-29",
                           "2026-04-31",
                           "2026-12-32",
                           "2026-12-15T24:00:00",
                           "2026-12-15T12:60:00",
                           "2026-12-15T12:00:60"}) {
    EXPECT_FALSE(ParseIsoDateTime(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace ktvcat

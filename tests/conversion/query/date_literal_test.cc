/*
 * Feeds literal texts to ParseDateLiteral and compares the day numbers it returns with ones
 * computed from calendar fields. One test walks a table of accepted spellings and their expected
 * values; the other walks texts that must give an empty optional. The two share no state, so a new
 * spelling needs just one more entry in the matching list.
 */
#include "conversion/query/date_literal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "conversion/base/ole_date.h"

namespace ktvcat {
namespace {

// The time defaults to midnight, so a date alone gives a whole day number. The entry for
// 1899-12-30 bypasses this helper and pins day 0 to a literal 0.0.
double Ole(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return OleDateFromCivil(CivilDateTime{year, month, day, hour, minute, second});
}

struct LiteralCase {
  const char* text;
  double expected;
};

TEST(DateLiteralTest, ReadsTheFormsJetReads) {
  const LiteralCase cases[] = {
      {"2026-06-04", Ole(2026, 6, 4)},
      {"2026/6/4", Ole(2026, 6, 4)},
      {"6/4/2026", Ole(2026, 6, 4)},  // month first
      {"06-04-2026", Ole(2026, 6, 4)},
      {"13/6/2026", Ole(2026, 6, 13)},  // no 13th month: day first
      {"2026-06-04 12:00:00", Ole(2026, 6, 4, 12)},
      {" 2026-06-04  23:59:59 ", Ole(2026, 6, 4, 23, 59, 59)},
      {"6/4/2026 1:30 PM", Ole(2026, 6, 4, 13, 30)},
      {"6/4/2026 12:05 am", Ole(2026, 6, 4, 0, 5)},
      {"6/4/2026 12:05 PM", Ole(2026, 6, 4, 12, 5)},
      {"12:30:15", Ole(1899, 12, 30, 12, 30, 15)},  // a time alone is on day 0
      {"6/4/29", Ole(2029, 6, 4)},                  // two-digit years: 1930-2029
      {"6/4/30", Ole(1930, 6, 4)},
      {"2/29/2024", Ole(2024, 2, 29)},
      {"1899-12-30", 0.0},
      {"1800-01-01", Ole(1800, 1, 1)},
  };
  for (const LiteralCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> date = ParseDateLiteral(c.text);
    // An ASSERT, because reading an empty optional below would be undefined behaviour; the first
    // refused literal ends the test.
    ASSERT_TRUE(date.has_value());
    EXPECT_DOUBLE_EQ(*date, c.expected);
  }
}

TEST(DateLiteralTest, RefusesWhatIsNoDate) {
  // 13/13/2026 fails in either order, 2/29/2023 falls in a common year and 2026-06/04 mixes
  // separators. With AM or PM the hour runs from 1 to 12, which rules out 0:00 AM and 13:00 PM.
  for (const char* text : {"",
                           " ",
                           "2026",
                           "2026-06",
                           "2026-13-01",
                           "2026-02-30",
                           "2/29/2023",
                           "13/13/2026",
                           "2026-06/04",
                           "2026-06-04 24:00",
                           "2026-06-04 12:60",
                           "2026-06-04 12:00:60",
                           "2026-06-04 12",
                           "2026-06-04 13:00 PM",
                           "2026-06-04 0:00 AM",
                           "2026-06-04 12:00 XM",
                           "2026-06-04 12:00:00 extra",
                           "June 4 2026",
                           "206-06-04",
                           "2026-006-04",
                           "99999-01-01",
                           "6/4/2026/1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseDateLiteral(text).has_value());
  }
}

}  // namespace
}  // namespace ktvcat

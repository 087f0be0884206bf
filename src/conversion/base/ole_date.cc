/*
 * Converts between calendar dates and OLE dates through a whole count of days from 1970-01-01,
 * which kOleEpochDays shifts to the OLE epoch. Both directions handle the day and the time of day
 * apart, since the fraction of a negative OLE date cannot simply be added to its whole part.
 * Parsing checks its fields against the calendar before it returns them, while the conversion to
 * an OLE date takes its fields as they come. The functions keep no state between calls.
 */
#include "conversion/base/ole_date.h"

#include <charconv>
#include <cmath>
#include <ctime>

namespace ktvcat {
namespace {

// Days from 1970-01-01 to the given proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, so a leap day is the last day of
  // its year and shifts no later month.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are moved down first to get the floor; yoe
  // then stays within 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year that starts on 1 March. For 1899-12-30, December is month 9 there: (153 * 9 +
  // 2) / 5 + 29 = 304, which in the end gives -25569.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  // Floors the division for negative counts too, so that doe lies within 0..146096 and fits the
  // unsigned arithmetic below.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. On the last day of an era, (146096 - 100 + 4 -
  // 1) / 365 is 399; without the corrections it would be 400, a year too far.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(y + (m <= 2));
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}

// 1899-12-30 counted from 1970-01-01.
constexpr int64_t kOleEpochDays = -25569;
constexpr double kMillisecondsPerDay = 86400000.0;

bool IsValidCivil(const CivilDateTime& c) {
  static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it is used as an index into kDaysInMonth.
  if (c.year < 1 || c.year > 9999 || c.month < 1 || c.month > 12) return false;
  const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
  const int days = kDaysInMonth[c.month - 1] + (c.month == 2 && leap ? 1 : 0);
  return c.day >= 1 && c.day <= days && c.hour >= 0 && c.hour < 24 && c.minute >= 0 &&
         c.minute < 60 && c.second >= 0 && c.second < 60;
}

}  // namespace

double OleDateFromCivil(const CivilDateTime& c) {
  const int64_t days = DaysFromCivil(c.year, c.month, c.day) - kOleEpochDays;
  const double fraction = (c.hour * 3600 + c.minute * 60 + c.second) / 86400.0;
  // Before the epoch the fraction is stored with the sign of the day count.
  return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

CivilDateTime CivilFromOleDate(double ole_date) {
  // Truncation, not floor, keeps the day number of a negative date: -1.25 splits into day -1 and
  // fraction 0.25, which is 21600 seconds or 06:00.
  double whole_days = std::trunc(ole_date);
  double fraction = std::fabs(ole_date - whole_days);
  // The time to the millisecond, as the SQL layer decodes it; its whole
  // seconds are the time shown (09:00:15.6 is 09:00:15, 09:00:15.9996 is
  // 09:00:16).
  const int64_t milliseconds = std::llround(fraction * kMillisecondsPerDay);
  int64_t seconds = milliseconds / 1000;
  int64_t days = static_cast<int64_t>(whole_days);
  // Rounding can reach a full day: a fraction of 0.999999999 gives 86400000 milliseconds, which
  // becomes 00:00:00 of the next day.
  if (seconds >= 86400) {
    seconds -= 86400;
    days += 1;  // the time of day always runs forwards, also before the epoch
  }
  CivilDateTime c;
  CivilFromDays(days + kOleEpochDays, &c.year, &c.month, &c.day);
  c.hour = static_cast<int>(seconds / 3600);
  c.minute = static_cast<int>(seconds / 60 % 60);
  c.second = static_cast<int>(seconds % 60);
  return c;
}

std::optional<CivilDateTime> ParseIsoDateTime(std::string_view text) {
  auto number = [&](size_t pos, size_t len, int* out) {
    // The length is checked before any character is read, and digits alone are accepted, so a sign
    // or a space makes the field fail.
    if (pos + len > text.size()) return false;
    for (size_t i = pos; i < pos + len; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    std::from_chars(text.data() + pos, text.data() + pos + len, *out);
    return true;
  };
  CivilDateTime c;
  // The size test comes before text[4] and text[7] are read; the order of these conditions keeps
  // the indexing in bounds.
  if (!number(0, 4, &c.year) || text.size() < 10 || text[4] != '-' || !number(5, 2, &c.month) ||
      text[7] != '-' || !number(8, 2, &c.day)) {
    return std::nullopt;
  }
  c.hour = c.minute = c.second = 0;
  // Ten characters are a date alone and mean midnight; otherwise exactly 19 are required, so
  // fractions of a second and zone suffixes are refused.
  if (text.size() != 10) {
    if (text.size() != 19 || text[10] != 'T' || !number(11, 2, &c.hour) || text[13] != ':' ||
        !number(14, 2, &c.minute) || text[16] != ':' || !number(17, 2, &c.second)) {
      return std::nullopt;
    }
  }
  if (!IsValidCivil(c)) return std::nullopt;
  return c;
}

double LocalNowOleDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
  CivilDateTime c{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec};
  return OleDateFromCivil(c);
}

}  // namespace ktvcat

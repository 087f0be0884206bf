// Date literals of Access SQL: a date, a time or both between '#' signs, as
// Jet reads them.
//
//   #2026-06-04#            year first: year-month-day (or year/month/day)
//   #6/4/2026#              otherwise month/day/year, the United States order
//   #2026-06-04 12:30:15#   a time after the date: h:mm or h:mm:ss,
//   #6/4/2026 1:30 PM#      with AM or PM for a 12-hour clock
//   #12:30:00#              a time alone is that time on 1899-12-30 (day 0)
//
// As Jet does, a two-digit year is 1930-2029 (30 to 99 the 1900s, 00 to 29
// the 2000s), and a month/day/year whose month is over 12 and whose day is
// at most 12 is read day/month/year (#13/6/2026# is 13 June 2026).

#ifndef KTVCAT_CONVERSION_QUERY_DATE_LITERAL_H_
#define KTVCAT_CONVERSION_QUERY_DATE_LITERAL_H_

#include <optional>
#include <string_view>

namespace ktvcat {

// The OLE date (days since 1899-12-30, the fraction the time of day) of the
// text between the '#' signs; nullopt when it is not a date literal of the
// forms above or names a date or time that does not exist.
std::optional<double> ParseDateLiteral(std::string_view text);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_DATE_LITERAL_H_

// OLE Automation dates: days since 1899-12-30 as a double, the fraction being
// the time of day. Access stores Date/Time values in this form.
//
// Days before 1899-12-30 follow the OLE convention: the integer part counts
// days backwards and the fraction still adds time forwards, so -1.25 is
// 1899-12-29 06:00:00 (not 1899-12-28 18:00:00).

#ifndef KTVCAT_CONVERSION_BASE_OLE_DATE_H_
#define KTVCAT_CONVERSION_BASE_OLE_DATE_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace ktvcat {

struct CivilDateTime {
  int year = 1899;  // 1..9999
  int month = 12;   // 1..12
  int day = 30;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Converts a civil date and time to an OLE date. Fields must be valid.
double OleDateFromCivil(const CivilDateTime& civil);

// Converts an OLE date to a civil date and time: the time is rounded to the
// millisecond and its whole seconds kept (09:00:15.6 gives 09:00:15,
// 09:00:15.9996 gives 09:00:16; a time that rounds up to 24:00:00.000 moves
// to the next day).
CivilDateTime CivilFromOleDate(double ole_date);

// Parses "YYYY-MM-DDThh:mm:ss" (or "YYYY-MM-DD") into a civil date and time;
// nullopt when the text is not of that form or names an impossible date.
std::optional<CivilDateTime> ParseIsoDateTime(std::string_view text);

// The current local date and time as an OLE date.
double LocalNowOleDate();

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_BASE_OLE_DATE_H_

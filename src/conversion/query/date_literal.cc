/*
 * Turns the text of a date literal into an OLE date in one pass from left to right.
 * ParseDateLiteral trims blanks, looks ahead to see whether a time comes first, then lets ReadDate
 * and ReadTime consume one shared Reader and fill one CivilDateTime. A piece that does not fit
 * ends the parse with nullopt, and so does text left over at the end. Parts the text does not give
 * keep their defaults.
 */
#include "conversion/query/date_literal.h"

#include <array>
#include <cstddef>

#include "conversion/base/ascii.h"
#include "conversion/base/ole_date.h"

namespace ktvcat {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the text one piece at a time.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  // At the end this gives '\0', so Take of a separator simply fails there without a bounds check
  // of its own.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(text_[pos_])) ++pos_;
  }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }

  // Up to `max_digits` digits; the count read goes to *digits (0 when none).
  int Number(size_t max_digits, size_t* digits) {
    int value = 0;
    *digits = 0;
    // The limit keeps the value far from overflow. Digits beyond it stay unread, so in "123:00"
    // the hour stops at 12 and the missing ':' rejects the text.
    while (!AtEnd() && IsDigit(text_[pos_]) && *digits < max_digits) {
      value = value * 10 + (text_[pos_] - '0');
      ++pos_;
      ++*digits;
    }
    return value;
  }

  // A word of letters, e.g. AM or PM.
  std::string_view Word() {
    const size_t begin = pos_;
    while (!AtEnd() && ((text_[pos_] >= 'a' && text_[pos_] <= 'z') ||
                        (text_[pos_] >= 'A' && text_[pos_] <= 'Z'))) {
      ++pos_;
    }
    return text_.substr(begin, pos_ - begin);
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the array, so it must be 1 to 12; ValidDate tests that before it calls this.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool ValidDate(int year, int month, int day) {
  return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

// Three numbers separated by '-' or '/' (the same separator twice).
bool ReadDate(Reader* reader, CivilDateTime* civil) {
  std::array<int, 3> parts{};
  std::array<size_t, 3> digits{};
  char separator = '\0';
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      const char c = reader->Peek();
      if (c != '-' && c != '/') return false;
      if (separator != '\0' && c != separator) return false;
      separator = c;
      reader->Take(c);
    }
    parts[i] = reader->Number(4, &digits[i]);
    if (digits[i] == 0) return false;
  }
  int year = 0;
  int month = 0;
  int day = 0;
  size_t year_digits = 0;
  // The count of digits, not the value, decides the order: "2026-06-04" starts with four and is
  // year first, "6/4/2026" with one and is month first.
  if (digits[0] > 2) {
    year = parts[0], month = parts[1], day = parts[2], year_digits = digits[0];
    if (digits[1] > 2 || digits[2] > 2) return false;
  } else {
    month = parts[0], day = parts[1], year = parts[2], year_digits = digits[2];
    if (digits[1] > 2) return false;
    // Swaps only when the result can be a month: 13/6 becomes 6/13, while 13/13 stays and fails
    // ValidDate. Year-first dates are never swapped.
    if (month > 12 && day <= 12) std::swap(month, day);
  }
  // Only a year written with one or two digits gets a century: 29 becomes 2029 and 30 becomes
  // 1930. "0026" has four digits, stays 26 and fails ValidDate.
  if (year_digits == 1 || year_digits == 2) {
    year += year < 30 ? 2000 : 1900;
  } else if (year_digits == 3) {
    return false;
  }
  if (!ValidDate(year, month, day)) return false;
  civil->year = year;
  civil->month = month;
  civil->day = day;
  return true;
}

// h:mm[:ss] [AM|PM]
bool ReadTime(Reader* reader, CivilDateTime* civil) {
  size_t digits = 0;
  int hour = reader->Number(2, &digits);
  if (digits == 0 || !reader->Take(':')) return false;
  const int minute = reader->Number(2, &digits);
  // Minutes and seconds need exactly two digits, so "1:5" is no time. A third digit, as in
  // "12:305", is left in the reader and fails the caller's end check.
  if (digits != 2) return false;
  int second = 0;
  if (reader->Take(':')) {
    second = reader->Number(2, &digits);
    if (digits != 2) return false;
  }
  reader->SkipBlanks();
  const std::string_view meridiem = reader->Word();
  if (!meridiem.empty()) {
    const bool am = EqualsIgnoringAsciiCase(meridiem, "am");
    if (!am && !EqualsIgnoringAsciiCase(meridiem, "pm")) return false;
    if (hour < 1 || hour > 12) return false;
    // Hour 12 counts as 0 before the PM shift, so 12 AM is 0, 12 PM is 12 and 1 PM is 13.
    if (hour == 12) hour = 0;
    if (!am) hour += 12;
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  civil->hour = hour;
  civil->minute = minute;
  civil->second = second;
  return true;
}

// Whether a time (digits then ':') starts here, rather than a date.
bool AtTime(std::string_view text) {
  // Looks at the text without moving a reader, so whichever of ReadDate and ReadTime follows
  // starts at the first digit.
  size_t i = 0;
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i > 0 && i < text.size() && text[i] == ':';
}

}  // namespace

std::optional<double> ParseDateLiteral(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  Reader reader(text);
  CivilDateTime civil;  // 1899-12-30 00:00:00 unless the text names a date
  if (!AtTime(text)) {
    if (!ReadDate(&reader, &civil)) return std::nullopt;
    reader.SkipBlanks();
    if (reader.AtEnd()) return OleDateFromCivil(civil);
  }
  if (!ReadTime(&reader, &civil)) return std::nullopt;
  reader.SkipBlanks();
  // Catches what ReadTime stops in front of, such as a second word after "PM".
  if (!reader.AtEnd()) return std::nullopt;
  return OleDateFromCivil(civil);
}

}  // namespace ktvcat

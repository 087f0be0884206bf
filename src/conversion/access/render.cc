/*
 * Converts one typed column value to text and appends it to the caller's string, leaving what is
 * already there. AppendRenderedValue picks the helper by column type. Floating-point numbers and
 * decimals of scale above 4 are both reduced to at most 15 digits and an exponent, and meet in
 * AppendGeneral; currency and decimals of scale 1 to 4 share AppendFourDecimals.
 */
#include "conversion/access/render.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "conversion/base/ole_date.h"

namespace ktvcat {
namespace {

constexpr int kSignificantDigits = 15;
// The OLE dates of 0100-01-01 and 9999-12-31 23:59:59: the range the provider converts.
constexpr double kFirstOleDate = -657434.0;
// 23:59:59 is about 0.999988 of a day, so .99999 still admits the last second.
constexpr double kLastOleDate = 2958465.99999;

void AppendInt64(int64_t value, std::string* out) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out->append(buf, result.ptr);
}

// Digits are produced last first, so the buffer is filled from its end. The largest value has 39
// digits; the do-while makes zero come out as "0".
void AppendUnsigned128(unsigned __int128 value, std::string* out) {
  char buf[40];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  out->append(p, buf + sizeof buf);
}

void AppendTwoDigits(int value, std::string* out) {
  out->push_back(static_cast<char>('0' + value / 10 % 10));
  out->push_back(static_cast<char>('0' + value % 10));
}

// Appends a number given by its significant digits (no leading zeros, at
// most 15, trailing zeros allowed) and the decimal exponent of the first
// digit, in the general format: fixed notation while the exponent is between
// -5 and 14, otherwise "d.dddE<exponent>".
void AppendGeneral(bool negative, std::string_view digits, int exponent, std::string* out) {
  while (digits.size() > 1 && digits.back() == '0') digits.remove_suffix(1);
  if (negative) out->push_back('-');
  // Digits "15" with exponent -5 give "0.000015", with -6 "1.5E-6", and with 15 "1.5E15": the
  // exponent gets no plus sign and no padding.
  if (exponent >= kSignificantDigits || exponent < -5) {
    out->push_back(digits[0]);
    if (digits.size() > 1) {
      out->push_back('.');
      out->append(digits.substr(1));
    }
    out->push_back('E');
    AppendInt64(exponent, out);
    return;
  }
  if (exponent < 0) {
    out->append("0.");
    out->append(static_cast<size_t>(-exponent - 1), '0');
    out->append(digits);
    return;
  }
  const size_t integer_digits = static_cast<size_t>(exponent) + 1;
  // Trimmed zeros before the decimal point are put back: "12" with exponent 3 becomes "1200".
  if (digits.size() <= integer_digits) {
    out->append(digits);
    out->append(integer_digits - digits.size(), '0');
    return;
  }
  out->append(digits.substr(0, integer_digits));
  out->push_back('.');
  out->append(digits.substr(integer_digits));
}

void AppendFloat(double value, std::string* out) {
  // Negative zero, NaN and the infinities also come out as a plain "0".
  if (value == 0 || !std::isfinite(value)) {
    out->push_back('0');
    return;
  }
  // "d.dddddddddddddde±XX": 15 significant digits, correctly rounded.
  char buf[40];
  // One digit before the point and 14 after it make 15. The sum 0.1 + 0.2 becomes
  // 3.00000000000000e-01, which AppendGeneral trims to "0.3".
  const auto result = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                    std::chars_format::scientific, kSignificantDigits - 1);
  const std::string_view text(buf, result.ptr);
  const size_t e = text.find('e');
  char digits[kSignificantDigits];
  size_t count = 0;
  for (size_t i = 0; i < e; ++i) {
    if (text[i] != '.') digits[count++] = text[i];
  }
  int exponent = 0;
  const char* exponent_begin = buf + e + 1;
  // std::from_chars accepts a minus sign but not a plus.
  if (*exponent_begin == '+') ++exponent_begin;
  std::from_chars(exponent_begin, result.ptr, exponent);
  AppendGeneral(value < 0, std::string_view(digits, count), exponent, out);
}

// Currency-like rendering of magnitude / 10^4: no decimals when they are all
// zero, two when the last two are zero, else four.
void AppendFourDecimals(bool negative, unsigned __int128 ten_thousandths, std::string* out) {
  // Returning before the sign is written keeps "-0" out of the text.
  if (ten_thousandths == 0) {
    out->push_back('0');
    return;
  }
  if (negative) out->push_back('-');
  AppendUnsigned128(ten_thousandths / 10000, out);
  // 50000 gives "5", 105000 gives "10.50" and 12345 gives "1.2345".
  const int fraction = static_cast<int>(ten_thousandths % 10000);
  if (fraction == 0) return;
  out->push_back('.');
  AppendTwoDigits(fraction / 100, out);
  if (fraction % 100 != 0) AppendTwoDigits(fraction % 100, out);
}

void AppendDecimal(const DecimalValue& d, std::string* out) {
  if (d.scale == 0) {
    // The provider converts to a signed 64-bit integer; what does not fit reads as 0.
    const unsigned __int128 limit =
        static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()) + (d.negative ? 1 : 0);
    // The negative limit is one higher, so that -9223372036854775808 is still written in full.
    if (d.mantissa == 0 || d.mantissa > limit) {
      out->push_back('0');
      return;
    }
    if (d.negative) out->push_back('-');
    AppendUnsigned128(d.mantissa, out);
    return;
  }
  if (d.scale <= 4) {
    unsigned __int128 scaled = d.mantissa;
    // Brings the mantissa to ten-thousandths: 125 with scale 2 becomes 12500, written as "1.25".
    for (int i = d.scale; i < 4; ++i) scaled *= 10;
    AppendFourDecimals(d.negative, scaled, out);
    return;
  }
  if (d.mantissa == 0) {
    out->push_back('0');
    return;
  }
  // Round the exact decimal digits to 15 significant digits, half away from zero.
  std::string digits;
  AppendUnsigned128(d.mantissa, &digits);
  // A mantissa of 123456 with scale 5 has exponent 6 - 1 - 5 = 0 and reads "1.23456".
  int exponent = static_cast<int>(digits.size()) - 1 - d.scale;
  if (digits.size() > kSignificantDigits) {
    // The digits are exact, so the sixteenth alone decides the rounding; the sign plays no part,
    // hence away from zero.
    const bool round_up = digits[kSignificantDigits] >= '5';
    digits.resize(kSignificantDigits);
    if (round_up) {
      int i = kSignificantDigits - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        // All 15 digits were nines and are now zeros. The leading 1 takes their place, one zero is
        // dropped to keep 15 digits, and the exponent grows by one.
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exponent;
      }
    }
  }
  AppendGeneral(d.negative, digits, exponent, out);
}

void AppendDate(double ole_date, std::string* out) {
  // The range test is negated so that NaN, which fails every comparison, is left out as well. A
  // value of exactly 0 also appends nothing.
  if (ole_date == 0 || !(ole_date >= kFirstOleDate && ole_date <= kLastOleDate)) return;
  const CivilDateTime c = CivilFromOleDate(ole_date);
  const bool midnight = c.hour == 0 && c.minute == 0 && c.second == 0;
  const bool day_zero = c.year == 1899 && c.month == 12 && c.day == 30;
  // A time on day zero stands for a time alone: 0.5 gives "T12:00:00", while 2.25 gives
  // "1900-01-01T06:00:00" and 2 gives only "1900-01-01".
  if (!(day_zero && !midnight)) {
    char year[8];
    // Adding 10000 forces five digits, of which the first is skipped: 476 becomes 10476, then
    // "0476".
    const auto r = std::to_chars(year, year + sizeof year, 10000 + c.year);
    out->append(year + 1, r.ptr);  // Four digits, zero-padded.
    out->push_back('-');
    AppendTwoDigits(c.month, out);
    out->push_back('-');
    AppendTwoDigits(c.day, out);
  }
  if (midnight) return;
  out->push_back('T');
  AppendTwoDigits(c.hour, out);
  out->push_back(':');
  AppendTwoDigits(c.minute, out);
  out->push_back(':');
  AppendTwoDigits(c.second, out);
}

void AppendGuid(std::string_view bytes, std::string* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Positions of the 16 stored bytes in text order: the first three groups little-endian.
  static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  // Bytes of any other length append nothing, not even the braces.
  if (bytes.size() != 16) return;
  out->push_back('{');
  for (int i = 0; i < 16; ++i) {
    // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 hex digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out->push_back('-');
    const auto b = static_cast<uint8_t>(bytes[kOrder[i]]);
    out->push_back(kHex[b >> 4]);
    out->push_back(kHex[b & 15]);
  }
  out->push_back('}');
}

// Writes Base64 after a fixed three-byte prefix; empty input gets neither.
void AppendBinary(std::string_view bytes, std::string* out) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (bytes.empty()) return;
  out->append("\xEF\x82\xBF");
  out->reserve(out->size() + (bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // The cast through uint8_t stops bytes from 0x80 up from being sign-extended into the
  // neighbouring bits.
  auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out->push_back(kAlphabet[n >> 18]);
    out->push_back(kAlphabet[n >> 12 & 63]);
    out->push_back(kAlphabet[n >> 6 & 63]);
    out->push_back(kAlphabet[n & 63]);
  }
  // One byte left over fills two characters, so "M" ends as "TQ=="; two bytes fill three, so "Ma"
  // ends as "TWE=".
  if (i + 1 == bytes.size()) {
    const uint32_t n = byte(i) << 16;
    out->push_back(kAlphabet[n >> 18]);
    out->push_back(kAlphabet[n >> 12 & 63]);
    out->append("==");
  } else if (i + 2 == bytes.size()) {
    const uint32_t n = byte(i) << 16 | byte(i + 1) << 8;
    out->push_back(kAlphabet[n >> 18]);
    out->push_back(kAlphabet[n >> 12 & 63]);
    out->push_back(kAlphabet[n >> 6 & 63]);
    out->push_back('=');
  }
}

}  // namespace

// Null, empty text and a date out of range all leave the string unchanged, so the caller cannot
// tell them apart by the output. Text goes through as stored, without quoting or escaping.
void AppendRenderedValue(const Value& value, std::string* out) {
  if (value.is_null) return;
  switch (value.type) {
    case ColumnType::kBoolean:
    case ColumnType::kByte:
    case ColumnType::kInteger:
    case ColumnType::kLongInteger:
    case ColumnType::kBigInt:
      AppendInt64(value.integer, out);
      return;
    case ColumnType::kCurrency: {
      const bool negative = value.integer < 0;
      // Negating in unsigned arithmetic keeps the lowest int64_t defined, where negating the
      // signed value would overflow.
      const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value.integer)
                                          : static_cast<uint64_t>(value.integer);
      AppendFourDecimals(negative, magnitude, out);
      return;
    }
    case ColumnType::kSingle:
    case ColumnType::kDouble:
      AppendFloat(value.real, out);
      return;
    case ColumnType::kNumeric:
      AppendDecimal(value.decimal, out);
      return;
    case ColumnType::kDateTime:
      AppendDate(value.real, out);
      return;
    case ColumnType::kText:
    case ColumnType::kMemo:
      out->append(value.bytes);
      return;
    case ColumnType::kGuid:
      AppendGuid(value.bytes, out);
      return;
    case ColumnType::kBinary:
    case ColumnType::kOle:
    case ColumnType::kComplex:
    case ColumnType::kUnsupported:
      AppendBinary(value.bytes, out);
      return;
  }
}

}  // namespace ktvcat

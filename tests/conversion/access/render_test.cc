// The rendering of every kind of Access value as the text the copiers bind.

#include "conversion/access/render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "conversion/base/ole_date.h"

namespace ktvcat {
namespace {

// Sets the type, the null flag and the one field that carries whole numbers; Yes/No and Currency
// values go through here too, with Yes as -1.
Value Integer(ColumnType type, int64_t v) {
  Value value;
  value.type = type;
  value.is_null = false;
  value.integer = v;
  return value;
}

// Dates share this field with Single and Double: they are day counts whose fraction is the time of
// day, so only `type` tells 0.25 the number from 0.25 the time 06:00.
Value Real(ColumnType type, double v) {
  Value value;
  value.type = type;
  value.is_null = false;
  value.real = v;
  return value;
}

// The float widens to double before it is rendered, which exposes its rounding error: 0.1f gives
// 0.100000001490116 at 15 digits, where the double 0.1 gives 0.1.
Value Single(float v) { return Real(ColumnType::kSingle, v); }
Value Double(double v) { return Real(ColumnType::kDouble, v); }
Value Date(double v) { return Real(ColumnType::kDateTime, v); }
// The amount is a whole count of 1/10000 units, so 12345 stands for 1.2345 and no rounding enters
// the test data.
Value Currency(int64_t ten_thousandths) { return Integer(ColumnType::kCurrency, ten_thousandths); }

// The number is mantissa / 10^scale with the sign kept apart: 125 at scale 1 is 12.5. A negative
// zero can therefore be built, and the cases expect it to render as plain "0".
Value Decimal(bool negative, unsigned __int128 mantissa, int scale) {
  Value value;
  value.type = ColumnType::kNumeric;
  value.is_null = false;
  value.decimal.negative = negative;
  value.decimal.mantissa = mantissa;
  value.decimal.scale = static_cast<uint8_t>(scale);
  return value;
}

// Data with zero bytes has to arrive as a std::string or a sized view; a bare literal would
// convert only up to its first zero byte.
Value Bytes(ColumnType type, std::string_view bytes) {
  Value value;
  value.type = type;
  value.is_null = false;
  value.bytes = bytes;
  return value;
}

// Starts from a non-empty string so that a renderer that overwrites or clears its output is
// caught, then returns only what was added. The 5 is the length of "kept|".
std::string Render(const Value& value) {
  std::string out = "kept|";  // Rendering appends; what is there stays.
  AppendRenderedValue(value, &out);
  EXPECT_EQ(out.substr(0, 5), "kept|");
  return out.substr(5);
}

// `name` becomes part of the test's name, so it must be unique in the table and hold only letters,
// digits or underscores, as GoogleTest requires.
struct Case {
  const char* name;
  Value value;
  std::string expected;
};

// Built as 10^19 * 10^9 because C++ has no 128-bit literals and 10^28 does not fit in 64 bits.
// kTen28 - 1 is then a mantissa of 28 nines.
constexpr unsigned __int128 kTen28 =
    static_cast<unsigned __int128>(10000000000000000000ull) * 1000000000ull;

// The explicit length is needed: the fourth byte is zero and would end the string early. The first
// three groups are stored low byte first and the last eight bytes in reading order, so 33 22 11 00
// is expected as 00112233.
const std::string kGuidBytes("\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF",
                             16);
// Starts with a zero byte, hence the explicit length. Its prefixes of 5, 4 and 3 bytes leave 2, 1
// and 0 bytes over after whole groups of three, which covers the base64 endings "=", "==" and
// none.
const std::string kBinaryBytes("\x00\xFF\x10\x20\x30", 5);

class RenderTest : public ::testing::TestWithParam<Case> {};

TEST_P(RenderTest, RendersAsTheCopiersExpect) {
  EXPECT_EQ(Render(GetParam().value), GetParam().expected);
}

// Must stay below the two byte strings, which are initialized in order of definition and read
// here. Rounding comes before the choice of format: 999999999999999.9 becomes 1E15 at 15 digits.
// Before the epoch the day is signed but the time is not: -1.25 is one day back, 1899-12-29, at
// 06:00. A time of 86399.6 seconds keeps second 59, while 86399.9996 rounds to 86400.000 and moves
// to the next midnight, shown without a time. The binary literals are split after \xBF because the
// following "A" would otherwise be read as another hex digit of the escape.
const Case kCases[] = {
    // Integers and Yes/No.
    {"ByteMax", Integer(ColumnType::kByte, 255), "255"},
    {"IntegerMin", Integer(ColumnType::kInteger, -32768), "-32768"},
    {"LongMin", Integer(ColumnType::kLongInteger, -2147483648LL), "-2147483648"},
    {"LongZero", Integer(ColumnType::kLongInteger, 0), "0"},
    {"LargeNumber", Integer(ColumnType::kBigInt, 42), "42"},
    {"LargeNumberMin", Integer(ColumnType::kBigInt, INT64_MIN), "-9223372036854775808"},
    {"LargeNumberMax", Integer(ColumnType::kBigInt, INT64_MAX), "9223372036854775807"},
    {"Yes", Integer(ColumnType::kBoolean, -1), "-1"},
    {"No", Integer(ColumnType::kBoolean, 0), "0"},
    // Single and Double: 15 significant digits, general format.
    {"SingleTenth", Single(0.1f), "0.100000001490116"},
    {"DoubleTenth", Double(0.1), "0.1"},
    {"Big", Double(1e20), "1E20"},
    {"Small", Double(1.5e-7), "1.5E-7"},
    {"EighteenDigits", Double(123456789012345678.0), "1.23456789012346E17"},
    {"SmallestFixed", Double(0.00001), "0.00001"},
    {"BelowSmallestFixed", Double(0.0000099), "9.9E-6"},
    {"NegativeHalf", Double(-0.5), "-0.5"},
    {"Zero", Double(0), "0"},
    {"NegativeZero", Double(-0.0), "0"},
    {"FifteenIntegerDigits", Double(999999999999999.0), "999999999999999"},
    {"SixteenIntegerDigits", Double(1e15), "1E15"},
    {"RoundsToSixteenDigits", Double(999999999999999.9), "1E15"},
    {"TrailingZerosDropped", Double(444.555), "444.555"},
    {"RoundedAtFifteen", Double(2.0 / 3.0), "0.666666666666667"},
    {"NegativeScientific", Double(-1.25e-9), "-1.25E-9"},
    {"IntegerValued", Double(1234567.0), "1234567"},
    {"NotANumber", Double(std::numeric_limits<double>::quiet_NaN()), "0"},
    // Currency: 4, 2 or no decimals.
    {"CurrencyWhole", Currency(120000), "12"},
    {"CurrencyHalf", Currency(125000), "12.50"},
    {"CurrencyCents", Currency(500), "0.05"},
    {"CurrencyFour", Currency(12345), "1.2345"},
    {"CurrencyThree", Currency(12340), "1.2340"},
    {"CurrencyNegative", Currency(-30000), "-3"},
    {"CurrencyNegativeFraction", Currency(-5), "-0.0005"},
    {"CurrencyZero", Currency(0), "0"},
    {"CurrencyMin", Currency(std::numeric_limits<int64_t>::min()), "-922337203685477.5808"},
    // Decimal: scale 0 as an integer, 1-4 like currency, 5 or more like a float.
    {"DecimalScale0", Decimal(false, 42, 0), "42"},
    {"DecimalScale0Negative", Decimal(true, 42, 0), "-42"},
    {"DecimalScale0Int64Max", Decimal(false, 9223372036854775807ull, 0), "9223372036854775807"},
    {"DecimalScale0Int64Min", Decimal(true, 9223372036854775808ull, 0), "-9223372036854775808"},
    {"DecimalScale0TooBig", Decimal(false, 9223372036854775808ull, 0), "0"},
    {"DecimalScale0Huge", Decimal(false, kTen28 - 1, 0), "0"},
    {"DecimalScale1", Decimal(false, 125, 1), "12.50"},
    {"DecimalScale2", Decimal(false, 5, 2), "0.05"},
    {"DecimalScale3", Decimal(false, 1234, 3), "1.2340"},
    {"DecimalScale4", Decimal(true, 12345, 4), "-1.2345"},
    {"DecimalScale4Whole", Decimal(false, 30000, 4), "3"},
    {"DecimalScale2Big", Decimal(false, kTen28 - 1, 2), "99999999999999999999999999.99"},
    {"DecimalScale5", Decimal(false, 123456, 5), "1.23456"},
    {"DecimalScale5Tiny", Decimal(false, 1, 5), "0.00001"},
    {"DecimalScale18", Decimal(false, 1, 18), "1E-18"},
    {"DecimalScale10Rounded", Decimal(false, 12345678901234567, 10), "1234567.89012346"},
    {"DecimalRoundsUpToNewDigit", Decimal(false, 9999999999999999, 6), "10000000000"},
    {"DecimalZeroNegative", Decimal(true, 0, 6), "0"},
    {"DecimalZeroScale2", Decimal(true, 0, 2), "0"},
    // Dates.
    {"DateZero", Date(0), ""},
    {"DateMidnight", Date(OleDateFromCivil({1974, 9, 21, 0, 0, 0})), "1974-09-21"},
    {"DateTime", Date(OleDateFromCivil({1974, 9, 21, 13, 40, 45})), "1974-09-21T13:40:45"},
    {"TimeOnly", Date(0.25), "T06:00:00"},
    {"BeforeEpoch", Date(-1.25), "1899-12-29T06:00:00"},
    {"BeforeEpochMidnight", Date(-2), "1899-12-28"},
    {"EarliestDate", Date(OleDateFromCivil({100, 1, 1, 0, 0, 0})), "0100-01-01"},
    {"LatestDate", Date(OleDateFromCivil({9999, 12, 31, 23, 59, 59})), "9999-12-31T23:59:59"},
    // The whole seconds of the time rounded to the millisecond.
    {"DateFractionOfASecond", Date(1.0 + 86399.6 / 86400.0), "1899-12-31T23:59:59"},
    {"DateMillisecondRoundsUp", Date(1.0 + 86399.9996 / 86400.0), "1900-01-01"},
    {"TimeWithTenths", Date(46371 + (9 * 3600 + 15.6) / 86400), "2026-12-15T09:00:15"},
    {"TimeRoundsToTheNextSecond", Date(46371 + (9 * 3600 + 15.9996) / 86400),
     "2026-12-15T09:00:16"},
    {"DateOutOfRange", Date(1e10), ""},
    // Text, GUID and binary.
    {"Text", Bytes(ColumnType::kText, "K\xC3\xA4raoke \xF0\x9F\x8E\xA4"),
     "K\xC3\xA4raoke \xF0\x9F\x8E\xA4"},
    {"EmptyText", Bytes(ColumnType::kText, ""), ""},
    {"Memo", Bytes(ColumnType::kMemo, "long text"), "long text"},
    {"Guid", Bytes(ColumnType::kGuid, kGuidBytes), "{00112233-4455-6677-8899-AABBCCDDEEFF}"},
    {"Binary", Bytes(ColumnType::kBinary, kBinaryBytes),
     "\xEF\x82\xBF"
     "AP8QIDA="},
    {"BinaryOnePad", Bytes(ColumnType::kBinary, std::string_view(kBinaryBytes).substr(0, 4)),
     "\xEF\x82\xBF"
     "AP8QIA=="},
    {"BinaryNoPad", Bytes(ColumnType::kOle, std::string_view(kBinaryBytes).substr(0, 3)),
     "\xEF\x82\xBF"
     "AP8Q"},
    {"EmptyBinary", Bytes(ColumnType::kBinary, ""), ""},
};

// Names each test after its case, so a failure shows "CurrencyHalf" rather than an index.
INSTANTIATE_TEST_SUITE_P(Values, RenderTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Loops inside one test instead of using the table, since the expected text is the same for each
// type; a failing type does not stop the ones after it.
TEST(RenderNullTest, EveryTypeRendersNullAsEmptyText) {
  for (ColumnType type :
       {ColumnType::kBoolean, ColumnType::kByte, ColumnType::kInteger, ColumnType::kLongInteger,
        ColumnType::kCurrency, ColumnType::kSingle, ColumnType::kDouble, ColumnType::kDateTime,
        ColumnType::kBinary, ColumnType::kText, ColumnType::kOle, ColumnType::kMemo,
        ColumnType::kGuid, ColumnType::kNumeric, ColumnType::kBigInt}) {
    // Fills the integer, real, decimal and bytes fields with something visible, so a renderer that
    // looks at the data before the null flag produces text and fails. The flag has to be set after
    // Integer(), which clears it.
    Value value = Integer(type, 7);
    value.real = 7;
    value.decimal.mantissa = 7;
    value.bytes = "seven";
    value.is_null = true;
    // The type's name is added to the message because the loop would otherwise not show which type
    // failed.
    EXPECT_EQ(Render(value), "") << ColumnTypeName(type);
  }
}

}  // namespace
}  // namespace ktvcat

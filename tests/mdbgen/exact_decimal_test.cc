// Exact decimals for Currency and Decimal values.

#include "mdbgen/exact_decimal.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace mdbgen {
namespace {

using u128 = unsigned __int128;

// Runs decimal text through the two steps under test: ParseExactDecimal splits it into digits,
// sign and scale, and ScaledDigits turns that into an integer at the scale asked for, up to an
// inclusive limit. The sign travels apart from the digits, so results are magnitudes. Whatever
// cannot be held exactly must throw std::runtime_error instead of being rounded.
u128 Parse(const char* text, int scale, u128 limit = ~u128{0}, bool* negative = nullptr) {
  const ExactDecimal d = ParseExactDecimal(text);
  if (negative) *negative = d.negative;
  return ScaledDigits(d, scale, limit);
}

TEST(ExactDecimalTest, ParsesToTheRequestedScale) {
  struct Case {
    const char* text;
    int scale;
    uint64_t expected;
    bool negative;
  };
  // At scale 4, "-12.5" becomes 125000 with the sign set aside. "-0" must not count as negative.
  // The last case gives 2^63 - 1, the largest signed 64-bit value.
  const Case cases[] = {
      {"0", 4, 0, false},
      {"12", 2, 1200, false},
      {"-12.5", 4, 125000, true},
      {"0.0001", 4, 1, false},
      {"1e-4", 4, 1, false},
      {"1.5E+2", 0, 150, false},
      {"+7.00", 0, 7, false},
      {"-0", 2, 0, false},
      {".5", 1, 5, false},
      {"3.", 1, 30, false},
      {"922337203685477.5807", 4, 9223372036854775807ULL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    bool negative = false;
    EXPECT_EQ(static_cast<uint64_t>(Parse(c.text, c.scale, ~u128{0}, &negative)), c.expected);
    EXPECT_EQ(negative, c.negative);
  }
}

TEST(ExactDecimalTest, KeepsTwentyEightDigits) {
  // The limit needs more than 64 bits, so it is built as 10^19 * 10^9 - 1 from factors that each
  // fit.
  const u128 limit = static_cast<u128>(10000000000000000000ULL) * 1000000000ULL - 1;  // 10^28 - 1
  EXPECT_EQ(Parse("9999999999999999999999999999", 0, limit), limit);
  EXPECT_THROW(Parse("10000000000000000000000000000", 0, limit), std::runtime_error);
}

TEST(ExactDecimalTest, RejectsWhatDoesNotFit) {
  // Five decimal places do not fit scale 4. Two lines down, "1" at scale 3 becomes 1000, which is
  // over 999.
  EXPECT_THROW(Parse("1.00001", 4), std::runtime_error);
  EXPECT_THROW(Parse("1000", 0, 999), std::runtime_error);
  EXPECT_THROW(Parse("1", 3, 999), std::runtime_error);
  for (const char* bad : {"", "-", "1.2.3", "abc", "1e", "1e+", "12x", "0x10", " 1"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseExactDecimal(bad), std::runtime_error);
  }
  // These 39 digits would still be below 2^128, yet the parser refuses them before a scale or
  // limit is involved.
  EXPECT_THROW(ParseExactDecimal("123456789012345678901234567890123456789"), std::runtime_error);
}

TEST(ExactDecimalTest, JsonNumbersUseTheirShortestText) {
  // The double nearest 0.0001 is not exactly that value; going through its shortest text gives
  // exactly 1 at scale 4.
  EXPECT_EQ(static_cast<uint64_t>(ScaledDigits(ExactDecimalFromJson(0.0001), 4, ~u128{0})), 1u);
  EXPECT_EQ(static_cast<uint64_t>(ScaledDigits(ExactDecimalFromJson(0.1), 1, ~u128{0})), 1u);
  EXPECT_EQ(static_cast<uint64_t>(ScaledDigits(ExactDecimalFromJson(-25), 2, ~u128{0})), 2500u);
  EXPECT_TRUE(ExactDecimalFromJson(-25).negative);
  EXPECT_EQ(static_cast<uint64_t>(ScaledDigits(ExactDecimalFromJson("12.34"), 2, ~u128{0})), 1234u);
  EXPECT_THROW(ExactDecimalFromJson(true), std::runtime_error);
  EXPECT_THROW(ExactDecimalFromJson(nlohmann::json::array()), std::runtime_error);
}

}  // namespace
}  // namespace mdbgen

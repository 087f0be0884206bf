// Tests of the caption's clock: 32-bit elapsed arithmetic and the caption's
// number with the separator the view gives.

#include "app/core/elapsed_caption.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/core/window_texts.h"

namespace ktvcat::app::core {
namespace {

TEST(ElapsedMillisecondsTest, SubtractsModuloTwoToThe32) {
  struct Case {
    uint32_t start;
    uint32_t now;
    uint32_t elapsed;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1000, 62000, 61000},
      {UINT32_MAX - 295, 704, 1000},  // 296 ms before the wrap, 704 ms after it
      {UINT32_MAX, 0, 1},
      {5, 4, UINT32_MAX},  // a full lap less one: never negative
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ElapsedMilliseconds(c.start, c.now), c.elapsed) << c.start << " -> " << c.now;
  }
}

TEST(FormatElapsedCaptionTest, TwoDecimalsRoundedWithoutGroups) {
  struct Case {
    uint32_t elapsed_ms;
    const char* caption;
  };
  const Case cases[] = {
      {0, "转换完成使用0.00s"},
      {61000, "转换完成使用61.00s"},
      {1000, "转换完成使用1.00s"},
      {59999, "转换完成使用60.00s"},  // rounded, not cut
      {1234, "转换完成使用1.23s"},
      {1235, "转换完成使用1.24s"},  // 1.235 is a little above it as a double
      {1005, "转换完成使用1.00s"},  // 1.005 is a little below it as a double
      {125, "转换完成使用0.13s"},   // 0.125 is exact: the half goes up
      {875, "转换完成使用0.88s"},
      {4294967290u, "转换完成使用4294967.29s"},  // no group separators
      {UINT32_MAX, "转换完成使用4294967.29s"},   // 4294967.295 is a little below it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatElapsedCaption(kDoneCaption, c.elapsed_ms, "."), c.caption) << c.elapsed_ms;
  }
}

TEST(FormatElapsedCaptionTest, WrapOfTheTickGivesOneSecond) {
  const uint32_t start = static_cast<uint32_t>((uint64_t{1} << 32) - 296);
  EXPECT_EQ(FormatElapsedCaption(kDoneCaption, ElapsedMilliseconds(start, 704), "."),
            "转换完成使用1.00s");
}

// The separator is the user's, whatever its length in UTF-8.
TEST(FormatElapsedCaptionTest, WritesTheSeparatorItIsGiven) {
  struct Case {
    const char* separator;
    const char* caption;
  };
  const Case cases[] = {
      {",", "转换失败使用1234,57s"},
      {".", "转换失败使用1234.57s"},
      {"\xd9\xab",
       "转换失败使用1234\xd9\xab"
       "57s"},  // U+066B, the Arabic decimal separator
      {"", "转换失败使用123457s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatElapsedCaption(kFailedCaption, 1234567, c.separator), c.caption) << c.separator;
  }
}

TEST(FormatElapsedCaptionTest, ReplacesEveryPlaceholderAndNothingElse) {
  EXPECT_EQ(FormatElapsedCaption("%f / %f", 1500, "."), "1.50 / 1.50");
  EXPECT_EQ(FormatElapsedCaption("no number %d %", 1500, "."), "no number %d %");
  EXPECT_EQ(FormatElapsedCaption("%f", 0, ","), "0,00");
}

}  // namespace
}  // namespace ktvcat::app::core

// Tests of the run clock: 32-bit elapsed arithmetic and the caption format.

#include "app/elapsed_time.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <cstdint>

namespace ktvcat::app {
namespace {

constexpr char kDone[] = "转换完成使用%fs";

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

TEST(FormatElapsedCaptionTest, TwoDecimalsWithThePointOfTheCLocale) {
  struct Case {
    uint32_t elapsed_ms;
    const char* caption;
  };
  const Case cases[] = {
      {0, "转换完成使用0.00s"},    {61000, "转换完成使用61.00s"},
      {1000, "转换完成使用1.00s"}, {59999, "转换完成使用60.00s"},             // rounded, not cut
      {1234, "转换完成使用1.23s"}, {4294967290u, "转换完成使用4294967.29s"},  // no group separators
  };
  const QLocale c_locale = QLocale::c();
  for (const Case& c : cases) {
    EXPECT_EQ(FormatElapsedCaption(QString::fromUtf8(kDone), c.elapsed_ms, c_locale),
              QString::fromUtf8(c.caption))
        << c.elapsed_ms;
  }
}

TEST(FormatElapsedCaptionTest, WrapOfTheTickGivesOneSecond) {
  const uint32_t start = static_cast<uint32_t>((uint64_t{1} << 32) - 296);
  EXPECT_EQ(
      FormatElapsedCaption(QString::fromUtf8(kDone), ElapsedMilliseconds(start, 704), QLocale::c()),
      QString::fromUtf8("转换完成使用1.00s"));
}

TEST(FormatElapsedCaptionTest, UsesTheDecimalSeparatorOfTheLocaleWithoutGroups) {
  struct Case {
    QLocale::Language language;
    QLocale::Territory territory;
    const char* caption;
  };
  const Case cases[] = {
      {QLocale::German, QLocale::Germany, "转换失败使用1234,57s"},
      {QLocale::French, QLocale::France, "转换失败使用1234,57s"},
      {QLocale::English, QLocale::UnitedStates, "转换失败使用1234.57s"},
      {QLocale::Chinese, QLocale::China, "转换失败使用1234.57s"},
  };
  for (const Case& c : cases) {
    const QLocale locale(c.language, c.territory);
    EXPECT_EQ(FormatElapsedCaption(QString::fromUtf8("转换失败使用%fs"), 1234567, locale),
              QString::fromUtf8(c.caption))
        << locale.name().toStdString();
  }
}

TEST(GetTickCount32Test, FollowsTheMonotonicClock) {
  const uint32_t first = GetTickCount32();
  const uint32_t second = GetTickCount32();
  // Two readings in a row: the second is not before the first (modulo the wrap).
  EXPECT_LT(ElapsedMilliseconds(first, second), uint32_t{60000});
}

}  // namespace
}  // namespace ktvcat::app

// Tests of the Qt window's run clock: the tick, and the caption with the
// decimal separator of the user's locale. (The arithmetic and the format:
// tests/app/core/elapsed_caption_test.cc.)

#include "app/elapsed_time.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <cstdint>

namespace ktvcat::app {
namespace {

constexpr char kDone[] = "转换完成使用%fs";

// The core writes the number itself; in the C locale it is the number Qt
// writes, as the caption always was.
TEST(FormatElapsedCaptionTest, TheNumberIsTheOneQtWritesInTheCLocale) {
  const QLocale c_locale = QLocale::c();
  for (uint32_t elapsed_ms = 0; elapsed_ms < 200000; elapsed_ms += 1) {
    const QString expected = QString::fromUtf8(kDone).replace(
        QStringLiteral("%f"), c_locale.toString(elapsed_ms / 1000.0, 'f', 2));
    ASSERT_EQ(FormatElapsedCaption(QString::fromUtf8(kDone), elapsed_ms, c_locale), expected)
        << elapsed_ms;
  }
  for (const uint32_t elapsed_ms : {4294967290u, UINT32_MAX, 123456789u}) {
    EXPECT_EQ(FormatElapsedCaption(QString::fromUtf8(kDone), elapsed_ms, c_locale),
              QString::fromUtf8(kDone).replace(QStringLiteral("%f"),
                                               c_locale.toString(elapsed_ms / 1000.0, 'f', 2)))
        << elapsed_ms;
  }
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

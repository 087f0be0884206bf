// Name matching: ASCII letters without regard to case, everything else exactly.

#include "conversion/base/ascii.h"

#include <gtest/gtest.h>

namespace ktvcat {
namespace {

TEST(AsciiTest, LowersAsciiLettersOnly) {
  EXPECT_EQ(AsciiToLower('A'), 'a');
  EXPECT_EQ(AsciiToLower('Z'), 'z');
  EXPECT_EQ(AsciiToLower('a'), 'a');
  for (char c : {'@', '[', '`', '{', '0', '_', ' '}) EXPECT_EQ(AsciiToLower(c), c) << c;
  EXPECT_EQ(AsciiToLower(static_cast<char>(0xC4)), static_cast<char>(0xC4));  // not Latin-1 aware
}

TEST(AsciiTest, NamesMatchIgnoringAsciiCaseOnly) {
  EXPECT_TRUE(EqualsIgnoringAsciiCase("OK_Songer", "ok_songer"));
  EXPECT_TRUE(EqualsIgnoringAsciiCase("SR_INPUTCOdE", "sr_inputcode"));
  EXPECT_TRUE(EqualsIgnoringAsciiCase("", ""));
  EXPECT_TRUE(EqualsIgnoringAsciiCase("歌手", "歌手"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("ok_song", "ok_songs"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("ok_song", "ok-song"));
  // '@' and '`' sit just before 'A' and 'a': a case fold by bit 0x20 would equate them.
  EXPECT_FALSE(EqualsIgnoringAsciiCase("@", "`"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("[", "{"));
  // Non-ASCII letters must match exactly (UTF-8 bytes of Ä and ä).
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC3\x84", "\xC3\xA4"));
}

}  // namespace
}  // namespace ktvcat

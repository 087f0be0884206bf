// Display widths of texts as a terminal draws them.

#include "cli/display_width.h"

#include <gtest/gtest.h>

namespace ktvcat::cli {
namespace {

TEST(DisplayWidthTest, WideCharactersTakeTwoColumns) {
  struct Case {
    const char* text;
    size_t width;
  };
  const Case cases[] = {
      {"", 0},
      {"S_Code", 6},
      {"歌名", 4},       // CJK ideographs: wide
      {"ＡＢ", 4},       // fullwidth Latin
      {"ｶﾅ", 2},         // halfwidth katakana: narrow
      {"e\xCC\x81", 1},  // e + combining acute accent
      {"L_歌手 2", 8},
      {"\xFF"
       "a",
       2},              // an invalid byte counts as one column
      {"\xC2\xB7", 1},  // middle dot: ambiguous, drawn narrow
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
  }
}

TEST(DisplayWidthTest, PaddingCountsColumnsNotBytes) {
  EXPECT_EQ(PadToWidth("歌名", 6), "歌名  ");
  EXPECT_EQ(PadToWidth("name", 6), "name  ");
  EXPECT_EQ(PadToWidth("歌名歌名", 6), "歌名歌名");
}

}  // namespace
}  // namespace ktvcat::cli

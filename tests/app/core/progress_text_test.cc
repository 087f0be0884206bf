// Tests of the memo's progress line.

#include "app/core/progress_text.h"

#include <gtest/gtest.h>

#include <string>

namespace ktvcat::app::core {
namespace {

TEST(ProgressLineTest, IdTabAndTheTextAsSent) {
  struct Case {
    uint16_t id;
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {7, "abc", "7\tabc"},
      {65535, "歌手甲 月亮代表我的心", "65535\t歌手甲 月亮代表我的心"},
      {0, "", "0\t"},
      {12, "A\tB", "12\tA\tB"},
      {1, std::string("a\0b", 3), std::string("1\ta\0b", 5)},  // the text is not cut at a NUL
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressLine({c.id, c.text}), c.line) << c.id;
  }
}

}  // namespace
}  // namespace ktvcat::app::core

// Tests of the window's texts that state facts about a run: Start's tooltip
// says the pace the window's runs really have.

#include "app/core/window_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "app/core/run_control.h"

namespace ktvcat::app::core {
namespace {

TEST(WindowTextsTest, StartsTooltipStatesThePaceOfTheWindowsRuns) {
  const std::string tooltip = kStartToolTip;
  // The pause after each song row, in both song tables.
  EXPECT_NE(tooltip.find("歌曲表和热门歌曲表每复制一行，停顿" +
                         std::to_string(kSongRowPause.count()) + "毫秒"),
            std::string::npos)
      << tooltip;
  // 100 000 songs, each copied into both song tables with its pause.
  const auto floor_seconds = 2 * 100000 * kSongRowPause.count() / 1000;
  EXPECT_NE(tooltip.find("10万首歌至少需要" + std::to_string(floor_seconds) + "秒"),
            std::string::npos)
      << tooltip;
  EXPECT_NE(tooltip.find("“ktvcat convert”做同样的转换，不停顿，全速进行"), std::string::npos)
      << tooltip;
}

}  // namespace
}  // namespace ktvcat::app::core

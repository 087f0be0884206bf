// Tests of the Windows-only paths that Start refuses, and of the refusal.

#include "app/core/windows_path.h"

#include <gtest/gtest.h>

#include "app/core/window_texts.h"

namespace ktvcat::app::core {
namespace {

TEST(IsWindowsOnlyPathTest, DriveLetterOrBackslash) {
  struct Case {
    const char* path;
    bool windows_only;
  };
  const Case cases[] = {
      {"r:\\song.db", true},  // the initial texts
      {"e:\\Ok\\Song.mdb", true},
      {"C:/ktv/song.db", true},
      {"r:", true},
      {"ok\\Song.mdb", true},
      {"\\\\server\\share\\Song.mdb", true},
      {"/srv/ktv/a:b.db", false},  // a colon after the second character
      {"song:1.db", false},
      {"1:song.db", false},   // no drive letter
      {"歌:song.db", false},  // not an ASCII letter
      {"/tmp/歌库.db", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWindowsOnlyPath(c.path), c.windows_only) << c.path;
  }
}

TEST(WindowsPathRefusalTest, NamesTheFieldAndThePath) {
  EXPECT_EQ(WindowsPathRefusal(kTargetFieldName, "r:\\song.db"),
            "SQLite文件“r:\\song.db”是Windows的路径，在这台电脑上无法使用，"
            "请点“打开”选择这台电脑上的文件。");
  EXPECT_EQ(WindowsPathRefusal(kSourceFieldName, "ok\\歌库.mdb"),
            "mdb文件“ok\\歌库.mdb”是Windows的路径，在这台电脑上无法使用，"
            "请点“打开”选择这台电脑上的文件。");
}

}  // namespace
}  // namespace ktvcat::app::core

// Paths as UTF-8 text: the operations the rest of the code makes on them.

#include "conversion/platform/path.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "conversion/platform/system_path.h"
#include "scratch_folder.h"

namespace ktvcat::platform {
namespace {

TEST(PathTest, FoldersNamesAndJoins) {
  struct Case {
    std::string path;
    std::string folder;
    std::string name;
  };
  // A bare name has the folder ".", so folder and name can be joined again. The root keeps its
  // slash, while "/data/ktv/" loses the trailing one and has an empty name.
  const Case cases[] = {
      {"/data/ktv/catalogue.db", "/data/ktv", "catalogue.db"},
      {"catalogue.db", ".", "catalogue.db"},
      {"sub/歌曲库.db", "sub", "歌曲库.db"},
      {"/catalogue.db", "/", "catalogue.db"},
      {"/data/ktv/", "/data/ktv", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
  }
  EXPECT_EQ(JoinPath("/data/ktv", "歌曲库.db"), "/data/ktv/歌曲库.db");
  EXPECT_EQ(JoinPath(".", ".a.db.ktvcat-lock"), "./.a.db.ktvcat-lock");
  // The root counts as a part of its own, so an absolute path starts with "/".
  EXPECT_EQ(PartsOf("/data/歌曲/a.db"), (std::vector<std::string>{"/", "data", "歌曲", "a.db"}));
  EXPECT_TRUE(IsAbsolute("/data/a.db"));
  EXPECT_FALSE(IsAbsolute("data/a.db"));
  EXPECT_TRUE(IsAbsolute(AbsolutePath("data/a.db")));
}

TEST(PathTest, Utf8TextSurvivesTheSystemsForm) {
  for (const std::string text : {"歌曲库.mdb", "/data/名字/歌曲.db", "plain.db"}) {
    EXPECT_EQ(Utf8FromPath(PathFromUtf8(text)), text);
  }
}

TEST(PathTest, CanonicalPathsFollowLinksAndFailForMissingParts) {
  test_support::ScratchFolder folder;
  const std::string file = folder.Write("歌曲.db", "x");
  std::error_code error;
  // The "./" in the middle keeps the input from being canonical already. Only the name is compared
  // below, since the scratch folder's own path may lead through links.
  const std::string canonical = CanonicalPath(JoinPath(FolderOf(file), "./歌曲.db"), error);
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(FileNameOf(canonical), "歌曲.db");
  EXPECT_TRUE(IsAbsolute(canonical));
  // A missing folder shows in two ways, an empty result and a set error; the error was still clear
  // after the call above.
  EXPECT_EQ(CanonicalPath(folder.File("missing/a.db"), error), "");
  EXPECT_TRUE(error);
}

TEST(PathTest, LimitsAreThoseOfTheSystem) {
  // Limits differ between systems, so only bounds are checked.
  EXPECT_GE(LongestFileName(), 255u);
  EXPECT_GT(LongestPath(), LongestFileName());
}

}  // namespace
}  // namespace ktvcat::platform

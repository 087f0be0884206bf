// Tests of the window's command line: the paths fill the fields, a source
// alone gets the target beside it, too many paths are refused.

#include "app/core/window_arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ktvcat::app::core {
namespace {

struct Case {
  std::vector<std::string> paths;
  bool mdb_only;
  std::optional<std::string> target;  // nullopt: the field keeps its initial text
  std::optional<std::string> source;
};

TEST(WindowArgumentsTest, PathsFillTheFieldsAsFarAsGiven) {
  const Case cases[] = {
      {{}, false, std::nullopt, std::nullopt},
      {{"/tmp/歌库.db"},
       false,
       "/tmp/歌库.db",
       std::nullopt},  // a target alone: no source proposed
      {{"out.db", "in.mdb"}, false, "out.db", "in.mdb"},
      {{}, true, std::nullopt, std::nullopt},  // the desktop entry without a file
      // A source alone, as a file manager opens an .mdb file: the target beside it.
      {{"/media/歌库 1.mdb"}, true, "/media/song.db", "/media/歌库 1.mdb"},
      {{"week 23.mdb"}, true, "song.db", "week 23.mdb"},
      {{"/Song.mdb"}, true, "/song.db", "/Song.mdb"},
      {{""}, true, std::nullopt, ""},  // an empty source proposes nothing
  };
  for (const Case& c : cases) {
    const FieldArguments fields = WindowArguments(c.paths, c.mdb_only, PathStyle::kPosix);
    const std::string what =
        (c.paths.empty() ? "(none)" : c.paths[0]) + (c.mdb_only ? " --mdb" : "");
    EXPECT_TRUE(fields.valid) << what;
    EXPECT_TRUE(fields.error.empty()) << what;
    EXPECT_EQ(fields.target, c.target) << what;
    EXPECT_EQ(fields.source, c.source) << what;
  }
}

TEST(WindowArgumentsTest, TooManyPathsAreRefusedAndNamed) {
  struct Refusal {
    std::vector<std::string> paths;
    bool mdb_only;
    const char* error;
  };
  const Refusal cases[] = {
      {{"a.db", "b.mdb", "c"},
       false,
       "at most two paths (TARGET and SOURCE) are taken, got 3: a.db b.mdb c"},
      {{"a.mdb", "b.mdb"}, true, "--mdb takes one path (the mdb file), got 2: a.mdb b.mdb"},
  };
  for (const Refusal& c : cases) {
    const FieldArguments fields = WindowArguments(c.paths, c.mdb_only, PathStyle::kPosix);
    EXPECT_FALSE(fields.valid);
    EXPECT_EQ(fields.error, c.error);
    EXPECT_FALSE(fields.target.has_value());
    EXPECT_FALSE(fields.source.has_value());
  }
}

TEST(PositionalArgumentsTest, TheBytesOfThePathsAmongTheOptions) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> positional;
  };
  const Case cases[] = {
      {{}, {}},
      {{"/tmp/\xb8\xe8.db", "in.mdb"}, {"/tmp/\xb8\xe8.db", "in.mdb"}},
      {{"--mdb", "\xb8\xe8.mdb"}, {"\xb8\xe8.mdb"}},
      {{"-", "--", "--mdb", "-x.db"}, {"-", "--mdb", "-x.db"}},
  };
  for (const Case& c : cases) EXPECT_EQ(PositionalArguments(c.arguments), c.positional);
}

// A name that is not UTF-8 keeps its bytes, also in the proposed target.
TEST(WindowArgumentsTest, BytesThatAreNotUtf8StayAsTheyAre) {
  const FieldArguments fields =
      WindowArguments({"/srv/\xb8\xe8/\xb8\xe8.mdb"}, /*mdb_only=*/true, PathStyle::kPosix);
  ASSERT_TRUE(fields.valid);
  EXPECT_EQ(fields.source, "/srv/\xb8\xe8/\xb8\xe8.mdb");
  EXPECT_EQ(fields.target, "/srv/\xb8\xe8/song.db");
}

TEST(ProposedTargetTest, SongDbInTheFolderOfTheSource) {
  struct Proposal {
    const char* source;
    PathStyle style;
    const char* target;
  };
  const Proposal cases[] = {
      {"/media/keeper/歌库 第23周.mdb", PathStyle::kPosix, "/media/keeper/song.db"},
      {"./b.mdb", PathStyle::kPosix, "./song.db"},
      {"b.mdb", PathStyle::kPosix, "song.db"},
      {"/srv/ktv/", PathStyle::kPosix, "/srv/ktv/song.db"},
      // A backslash is part of a name on these systems.
      {"/srv/a\\b.mdb", PathStyle::kPosix, "/srv/song.db"},
      {"e:\\Ok\\Song.mdb", PathStyle::kWindows, "e:\\Ok\\song.db"},
      {"e:/Ok/Song.mdb", PathStyle::kWindows, "e:/Ok/song.db"},
      {"e:\\Ok/sub\\Song.mdb", PathStyle::kWindows, "e:\\Ok/sub\\song.db"},
      {"e:Song.mdb", PathStyle::kWindows, "e:song.db"},
      {"\\\\server\\share\\Song.mdb", PathStyle::kWindows, "\\\\server\\share\\song.db"},
      {"Song.mdb", PathStyle::kWindows, "song.db"},
  };
  for (const Proposal& c : cases) {
    EXPECT_EQ(ProposedTarget(c.source, c.style), c.target) << c.source;
  }
}

}  // namespace
}  // namespace ktvcat::app::core

#include "conversion/target/side_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/target/file_names.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchFolder;

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SideFilesTest, SetAsideFilesComeBackUnlessDiscarded) {
  for (const bool discard : {false, true}) {
    ScratchFolder folder;
    const fs::path target = folder.path() / "song.db";
    WriteText(target, "old");
    WriteText(target.string() + "-wal", "log");
    WriteText(target.string() + "-shm", "index");
    fs::create_symlink("/nowhere", target.string() + "-journal");
    {
      SideFilesAside aside(target);
      for (const std::string& side : SqliteSideFilesOf(target)) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(side))) << side;
      }
      EXPECT_EQ(folder.Names().size(), 4u);  // the target and three private names
      if (discard) aside.Discard();
    }
    if (discard) {
      EXPECT_EQ(folder.Names(), std::vector<std::string>{"song.db"});
    } else {
      EXPECT_EQ(ReadText(target.string() + "-wal"), "log");
      EXPECT_EQ(ReadText(target.string() + "-shm"), "index");
      EXPECT_TRUE(fs::is_symlink(target.string() + "-journal"));
      EXPECT_EQ(folder.Names().size(), 4u);
    }
  }
}

TEST(SideFilesTest, NothingBesideTheTargetIsNothingToDo) {
  ScratchFolder folder;
  const fs::path target = folder.path() / "song.db";
  SideFilesAside aside(target);
  aside.Discard();
  EXPECT_TRUE(folder.Names().empty());
}

// A target name so long that "-journal" would not fit has no side files.
TEST(SideFilesTest, NamesTooLongForSideFilesAreNothingToDo) {
  ScratchFolder folder;
  const fs::path target = folder.path() / (std::string(250, 'n') + ".db");
  SideFilesAside aside(target);
  aside.Discard();
  EXPECT_TRUE(folder.Names().empty());
}

TEST(SideFilesTest, AFolderAtAJournalNameIsRefusedAndNothingMoves) {
  ScratchFolder folder;
  const fs::path target = folder.path() / "song.db";
  WriteText(target.string() + "-journal", "journal");
  fs::create_directory(target.string() + "-shm");
  try {
    SideFilesAside aside(target);
    FAIL() << "set aside";
  } catch (const ConversionError& e) {
    EXPECT_NE(std::string(e.what()).find(target.string() + "-shm is not a file"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(ReadText(target.string() + "-journal"), "journal");
  EXPECT_EQ(folder.Names().size(), 2u);
}

}  // namespace
}  // namespace ktvcat

/*
 * Follows a catalogue from its temporary name to its final one: the name is derived from the
 * target's, the finished file is flushed, moved over the target, and the folder is flushed after
 * it. A guard removes the temporary file when its scope ends without a release. The failure test
 * pins the exact messages, which join the path with the system's own text for the error.
 */
#include "conversion/job/temp_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "conversion/base/error.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

using test_support::ScratchFolder;

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TempFileTest, TemporaryNameLiesBesideTheTarget) {
  EXPECT_EQ(TemporaryPathFor("/data/ktv/catalogue.db"), "/data/ktv/.catalogue.db.ktvcat-partial");
  EXPECT_EQ(TemporaryPathFor("catalogue.db"), ".catalogue.db.ktvcat-partial");
  EXPECT_EQ(FolderOf("/data/ktv/catalogue.db"), "/data/ktv");
  EXPECT_EQ(FolderOf("catalogue.db"), ".");
}

TEST(TempFileTest, RemovesTheFileAndItsJournalOnly) {
  ScratchFolder folder;
  const std::filesystem::path temp = TemporaryPathFor(folder.path() / "c.db");
  WriteText(temp, "partial");
  // The journal's name is the whole temporary name plus a suffix, as SQLite forms it, so it can be
  // found from the temporary path alone.
  WriteText(temp.string() + "-journal", "journal");
  WriteText(folder.path() / "c.db", "old");
  WriteText(folder.path() / ".other.db.ktvcat-partial", "another run's");
  RemoveFileAndJournal(temp);
  // The list is compared in order, with the dot before the letter c. The old target and the other
  // target's partial file must both survive.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{".other.db.ktvcat-partial", "c.db"}));
  RemoveFileAndJournal(temp);  // nothing there: no failure
}

TEST(TempFileTest, GuardRemovesUnlessReleased) {
  ScratchFolder folder;
  const std::filesystem::path temp = folder.path() / ".x.ktvcat-partial";
  {
    WriteText(temp, "partial");
    TemporaryFileGuard guard(temp);
  }
  EXPECT_FALSE(std::filesystem::exists(temp));
  {
    WriteText(temp, "done");
    TemporaryFileGuard guard(temp);
    // After the release the scope ends without touching the file, as is needed once it has become
    // the caller's result.
    guard.Release();
  }
  EXPECT_TRUE(std::filesystem::exists(temp));
}

TEST(TempFileTest, ReplaceFileSwapsInTheNewContent) {
  ScratchFolder folder;
  const std::filesystem::path target = folder.path() / "c.db";
  const std::filesystem::path temp = TemporaryPathFor(target);
  WriteText(target, "old");
  WriteText(temp, "new");
  // Flushing comes before the swap so that the target's name does not lead to content that a crash
  // could still lose.
  SyncToDisk(temp);
  ReplaceFile(temp, target);
  // The new name is an entry in the folder, so the folder is flushed too, and only after the swap.
  SyncToDisk(folder.path());
  EXPECT_EQ(ReadText(target), "new");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"c.db"}));
}

TEST(TempFileTest, FailuresNameThePathAndTheCause) {
  ScratchFolder folder;
  const std::filesystem::path missing = folder.path() / "missing";
  try {
    SyncToDisk(missing);
    FAIL() << "no failure";
  } catch (const ConversionError& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot open " + missing.string() + " to flush it: No such file or directory");
  }
  std::filesystem::create_directory(folder.path() / "dir");
  // The target is a folder with something in it, and the file inside must not be lost to a
  // replacement.
  WriteText(folder.path() / "dir" / "inside", "x");
  WriteText(folder.path() / "new", "x");
  try {
    ReplaceFile(folder.path() / "new", folder.path() / "dir");
    FAIL() << "a folder was replaced by a file";
  } catch (const ConversionError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot replace " + (folder.path() / "dir").string() +
                                         " by the new catalogue: Is a directory");
  }
}

}  // namespace
}  // namespace ktvcat

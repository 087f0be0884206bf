/*
 * Checks how a new catalogue is prepared beside its target and then put in its place. A
 * TemporaryFile creates an empty private file in the target's folder, the test writes to its path,
 * and Publish moves it over the target; without Publish the destructor removes it. Other tests
 * cover the clearing of leftovers by name, the longest path SQLite accepts, and the flush and
 * replace steps on their own. Results are read back from the disk, often as a listing of the whole
 * folder, so that a stray file shows up.
 */
#include "conversion/target/temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/sqlite/sqlite_database.h"
#include "conversion/target/file_names.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchFolder;

constexpr char kSqliteHeader[] = "SQLite format 3";  // and its terminating zero byte

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, which then fails the comparison with the
// expected text.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SqliteBytes(const std::string& rest) {
  // sizeof counts the terminating zero byte, so all 16 bytes of the header are copied.
  return std::string(kSqliteHeader, sizeof kSqliteHeader) + rest;
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // Drops the file type and keeps the permission bits: 0100640 becomes 0640. After a failed stat
  // the zeroed structure gives 0.
  return info.st_mode & 07777;
}

TEST(TempFileTest, EachFileIsNewPrivateAndRemovedUnlessPublished) {
  ScratchFolder folder;
  const fs::path target = folder.path() / "c.db";
  {
    TemporaryFile first(target);
    TemporaryFile second(target);
    EXPECT_NE(first.path(), second.path());
    EXPECT_TRUE(IsTemporaryNameFor(target, fs::path(first.path()).filename().string()));
    EXPECT_EQ(ModeOf(first.path()), 0600u);
    EXPECT_EQ(fs::file_size(first.path()), 0u);
  }
  EXPECT_TRUE(folder.Names().empty());
}

TEST(TempFileTest, PublishKeepsTheModeAndOwnerOfTheOldFile) {
  ScratchFolder folder;
  const fs::path target = folder.path() / "c.db";
  for (const mode_t mode : {0600u, 0640u, 0664u}) {
    WriteText(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
      // Only root can give the file away, so the owner is checked under root alone.
      ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    // The temporary file starts as 0600, so the modes 0640 and 0664 can only come from the old
    // target.
    TemporaryFile temporary(target);
    WriteText(temporary.path(), "new");
    temporary.Publish(target);
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(ModeOf(target), mode);
    if (root) {
      struct stat info {};
      ASSERT_EQ(::stat(target.c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, 65534u);
      EXPECT_EQ(info.st_gid, 65534u);
    }
    // The temporary object is still alive here, so its file was moved by Publish and not left for
    // the destructor.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"c.db"}));
  }
}

TEST(TempFileTest, PublishGivesANewTargetTheModeOfANewFile) {
  ScratchFolder folder;
  const fs::path target = folder.path() / "new.db";
  // The umask belongs to the whole process, so it is put back before the check. A new file would
  // get 0666 without the bits of 027, that is 0640, and not the private 0600.
  const mode_t old_umask = ::umask(027);
  {
    TemporaryFile temporary(target);
    temporary.Publish(target);
  }
  ::umask(old_umask);
  EXPECT_EQ(ModeOf(target), 0640u);
}

TEST(TempFileTest, StaleFilesAreRemovedOnlyWhenTheyAreOurs) {
  ScratchFolder folder;
  const fs::path target = folder.path() / "c.db";
  WriteText(target, SqliteBytes("the catalogue"));
  // A run's own names, whatever they hold.
  const std::vector<std::pair<std::string, std::string>> stale = {
      {".c.db.ktvcat-partial-AAAAaaaa", SqliteBytes("half a catalogue")},
      {".c.db.ktvcat-partial-BBBBbbbb", ""},
      {".c.db.ktvcat-partial", SqliteBytes("from an earlier version")},
      {".c.db.ktvcat-partial-AbCdEfGh", std::string(8192, '\0')},  // header never on the disk
      {".c.db.ktvcat-partial-JjJjJjJj", "\xd9\xd5\x05\xf9 an old journal set aside"},
      {".c.db.ktvcat-partial-CCCCcccc", "Standard Jet DB: an Access file by that name"},
  };
  // Each name misses the pattern in one way, such as another target, nine characters instead of
  // eight, or a hyphen among them. The source12 file does match and stays only because it is
  // passed as the one to spare.
  const std::vector<std::pair<std::string, std::string>> kept = {
      {".c.db.ktvcat-partial-source12", SqliteBytes("the source of this run")},
      {".d.db.ktvcat-partial-DDDDdddd", SqliteBytes("another target's")},
      {".c.db.ktvcat-partial-EEEEeeee1", SqliteBytes("a name one longer")},
      {".c.db.ktvcat-partial-EEEE-eee", SqliteBytes("not a random part")},
      {"c.db.backup", SqliteBytes("a copy")},
  };
  for (const auto& [name, bytes] : stale) WriteText(folder.path() / name, bytes);
  for (const auto& [name, bytes] : kept) WriteText(folder.path() / name, bytes);
  // The folder and the link have matching names but are not regular files, so they have to stay.
  fs::create_directory(folder.path() / ".c.db.ktvcat-partial-Folder00");
  fs::create_symlink(target, folder.path() / ".c.db.ktvcat-partial-LinkLink");
  std::vector<std::string> expected = {".c.db.ktvcat-partial-Folder00",
                                       ".c.db.ktvcat-partial-LinkLink", "c.db"};
  if (::geteuid() == 0) {
    // Another user's file under the pattern is not ours to remove.
    const fs::path others = folder.path() / ".c.db.ktvcat-partial-Others00";
    WriteText(others, SqliteBytes("nobody's"));
    ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
    expected.push_back(others.filename());
  }

  EXPECT_EQ(RemoveStaleTemporaryFiles(target, folder.path() / ".c.db.ktvcat-partial-source12"),
            static_cast<int>(stale.size()));
  for (const auto& [name, bytes] : kept) expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.Names(), expected);
  // The link above leads to the target, so this also shows that the cleaning did not reach through
  // it.
  EXPECT_EQ(ReadText(target), SqliteBytes("the catalogue"));
}

TEST(TempFileTest, APathTooLongForSqliteIsRefusedWithItsLength) {
  ScratchFolder folder;
  // Adds 60-byte folders until the folder alone reaches the limit, so any file in it is too long
  // while every single name stays valid.
  fs::path deep = folder.path();
  while (fs::absolute(deep).string().size() < LongestSqlitePath()) deep /= std::string(60, 'd');
  fs::create_directories(deep);
  const fs::path target = deep / "c.db";
  try {
    TemporaryFile temporary(target);
    FAIL() << "no failure";
  } catch (const ConversionError& e) {
    const std::string message = e.what();
    // rfind with position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(message.rfind("cannot write the catalogue " + target.string() + ": its path is ", 0),
              0u)
        << message;
    EXPECT_NE(message.find("SQLite opens files by paths of at most " +
                           std::to_string(LongestSqlitePath()) + " bytes"),
              std::string::npos)
        << message;
  }
  // The refusal has to come before anything is created in the folder.
  EXPECT_TRUE(fs::is_empty(deep));
}

TEST(TempFileTest, SqliteOpensPathsUpToTheLimitAndNoLonger) {
  ScratchFolder folder;
  // Links are resolved first, so that the length counted here is also the length of the resolved
  // path.
  fs::path base = fs::canonical(folder.path());
  while (base.string().size() < LongestSqlitePath() - 150) base /= std::string(100, 'd');
  fs::create_directories(base);
  const auto path_of_length = [&](size_t length) {
    // The 1 stands for the slash: with a base of 400 bytes, a length of 500 needs 99 letters.
    return (base / std::string(length - base.string().size() - 1, 'a')).string();
  };
  SqliteDatabase longest(path_of_length(LongestSqlitePath()), SqliteWriteMode::kPrivateFile);
  EXPECT_NO_THROW(longest.Execute("CREATE TABLE t (x)"));
  // Construction is not expected to fail; the error shows with the first statement.
  SqliteDatabase too_long(path_of_length(LongestSqlitePath() + 1), SqliteWriteMode::kPrivateFile);
  EXPECT_THROW(too_long.Execute("CREATE TABLE t (x)"), ConversionError);
}

TEST(TempFileTest, ReplaceFileSwapsInTheNewContent) {
  ScratchFolder folder;
  const fs::path target = folder.path() / "c.db";
  const fs::path temp = folder.path() / "new";
  WriteText(target, "old");
  WriteText(temp, "new");
  // The content is flushed before the swap, so that a crash cannot leave the target's name on data
  // that never reached the disk. The folder is flushed afterwards because the swap changes its
  // entries.
  SyncToDisk(temp);
  ReplaceFile(temp, target);
  SyncToDisk(folder.path());
  EXPECT_EQ(ReadText(target), "new");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"c.db"}));
}

TEST(TempFileTest, FailuresNameThePathAndTheCause) {
  ScratchFolder folder;
  const fs::path missing = folder.path() / "missing";
  try {
    SyncToDisk(missing);
    FAIL() << "no failure";
  } catch (const ConversionError& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot open " + missing.string() + " to flush it: No such file or directory");
  }
  fs::create_directory(folder.path() / "dir");
  WriteText(folder.path() / "dir" / "inside", "x");
  WriteText(folder.path() / "new", "x");
  try {
    // A file cannot be renamed over a folder, so the system's own reason ends the message.
    ReplaceFile(folder.path() / "new", folder.path() / "dir");
    FAIL() << "a folder was replaced by a file";
  } catch (const ConversionError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot replace " + (folder.path() / "dir").string() +
                                         " by the new catalogue: Is a directory");
  }
}

}  // namespace
}  // namespace ktvcat

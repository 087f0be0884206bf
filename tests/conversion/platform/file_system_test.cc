// Names in folders: status, rename over, removal, listing, temporary folders.

#include "conversion/platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "conversion/platform/file.h"
#include "conversion/platform/path.h"
#include "scratch_folder.h"

namespace ktvcat::platform {
namespace {

TEST(FileSystemTest, StatusTellsFilesFromFoldersAndMissingNames) {
  test_support::ScratchFolder folder;
  const std::string file = folder.Write("歌曲.db", "12345");
  FileStatus status;
  ASSERT_FALSE(StatusOf(file, Links::kFollow, &status));
  EXPECT_EQ(status.type, FileType::kRegular);
  EXPECT_EQ(status.identity.size, 5);
  FileStatus again;
  // For a name that is no symbolic link, following or not following must give the same file.
  ASSERT_FALSE(StatusOf(file, Links::kDoNotFollow, &again));
  EXPECT_EQ(again.identity.inode, status.identity.inode);
  EXPECT_EQ(again.identity.device, status.identity.device);
  ASSERT_FALSE(StatusOf(FolderOf(file), Links::kFollow, &status));
  EXPECT_EQ(status.type, FileType::kFolder);
  EXPECT_EQ(StatusOf(folder.File("missing"), Links::kFollow, &status),
            std::errc::no_such_file_or_directory);
}

TEST(FileSystemTest, RenameOverReplacesAndRemoveRemoves) {
  test_support::ScratchFolder folder;
  const std::string old_file = folder.Write("target.db", "old");
  const std::string new_file = folder.Write(".target.db.ktvcat-partial-abcdefgh", "new!");
  ASSERT_FALSE(RenameOver(new_file, old_file));
  EXPECT_EQ(test_support::ReadFileBytes(old_file), "new!");
  std::vector<std::string> names;
  ASSERT_FALSE(ListFolder(FolderOf(old_file), &names));
  // The whole listing is this one name: the temporary name is gone after the rename, and the
  // entries "." and ".." are left out.
  EXPECT_EQ(names, std::vector<std::string>{"target.db"});
  std::error_code error;
  // The two paths differ as text but lead to one file, so comparing strings would give the wrong
  // answer here.
  EXPECT_TRUE(IsSameFile(old_file, JoinPath(FolderOf(old_file), "./target.db"), error));
  EXPECT_FALSE(IsSameFile(old_file, folder.File("missing"), error));
  // With neither name present the answer is false and the error is set. It is read straight after
  // this call because the calls share the variable.
  EXPECT_FALSE(IsSameFile(folder.File("missing"), folder.File("none"), error));
  EXPECT_TRUE(error);
  ASSERT_FALSE(RemoveFile(old_file));
  EXPECT_EQ(RemoveFile(old_file), std::errc::no_such_file_or_directory);
  // The source name went away with the first rename, so a second one has nothing to move.
  EXPECT_EQ(RenameOver(new_file, old_file), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(CheckCanCreateFilesIn(FolderOf(old_file)));
}

TEST(FileSystemTest, UniqueFoldersAreNewAndRemovedWhole) {
  const std::string prefix = JoinPath(TemporaryFolder(), "ktvcat-platform-");
  std::string first;
  std::string second;
  ASSERT_FALSE(CreateUniqueFolder(prefix, &first));
  ASSERT_FALSE(CreateUniqueFolder(prefix, &second));
  EXPECT_NE(first, second);
  EXPECT_EQ(FolderOf(first), TemporaryFolder());
  EXPECT_EQ(FileNameOf(first).rfind("ktvcat-platform-", 0), 0u) << first;
  // The prefix has 16 characters and the random part 6, so the name is 22 long. The check on the
  // parent above shows that the prefix is used as a path and not only as a name.
  EXPECT_EQ(FileNameOf(first).size(), std::string("ktvcat-platform-").size() + 6);
  FileStatus status;
  ASSERT_FALSE(StatusOf(first, Links::kFollow, &status));
  EXPECT_EQ(status.type, FileType::kFolder);
  File inside;
  ASSERT_FALSE(File::CreateNew(JoinPath(first, "catalogue.db"), 0600, &inside));
  inside.Close();
  // RemoveFolder takes an empty folder only. The first one holds catalogue.db and needs
  // RemoveTree, while the second is empty and goes with the plain call.
  EXPECT_EQ(RemoveFolder(first), std::errc::directory_not_empty);
  EXPECT_FALSE(RemoveTree(first));
  EXPECT_FALSE(RemoveFolder(second));
  EXPECT_EQ(StatusOf(first, Links::kFollow, &status), std::errc::no_such_file_or_directory);
  EXPECT_EQ(StatusOf(second, Links::kFollow, &status), std::errc::no_such_file_or_directory);
  // RemoveTree accepts a missing folder, so cleaning up can be repeated, but RemoveFolder reports
  // it.
  EXPECT_FALSE(RemoveTree(first)) << "a tree that is gone is no error";
  EXPECT_EQ(RemoveFolder(second), std::errc::no_such_file_or_directory);
}

TEST(FileSystemTest, AUniqueFolderIsForThisUserAlone) {
  std::string folder;
  ASSERT_FALSE(CreateUniqueFolder(JoinPath(TemporaryFolder(), "ktvcat-platform-"), &folder));
  FileStatus status;
  ASSERT_FALSE(StatusOf(folder, Links::kFollow, &status));
  // The mask 0077 covers the rights of the group and of others: 0700 gives 0, while 0755 would
  // leave 0055 and fail.
  EXPECT_EQ(status.mode & 0077, 0u) << "only this user may use it";
  EXPECT_FALSE(RemoveFolder(folder));
}

TEST(FileSystemTest, AUniqueFolderThatCannotBeMadeNamesItsPattern) {
  test_support::ScratchFolder folder;
  const std::string prefix = JoinPath(folder.File("missing"), "run-");
  std::string path;
  EXPECT_EQ(CreateUniqueFolder(prefix, &path), std::errc::no_such_file_or_directory);
  // On failure the path still receives the pattern, its six X characters unreplaced, so that a
  // message can say what could not be made.
  EXPECT_EQ(path, prefix + "XXXXXX");
}

}  // namespace
}  // namespace ktvcat::platform

// An open file: exclusive creation, positioned reads, status, sync, locks.

#include "conversion/platform/file.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "scratch_folder.h"

namespace ktvcat::platform {
namespace {

TEST(FileTest, CreateNewRefusesAnExistingName) {
  test_support::ScratchFolder folder;
  const std::string path = folder.File("新.db");
  File file;
  ASSERT_FALSE(File::CreateNew(path, 0600, &file));
  EXPECT_TRUE(file.is_open());
  FileStatus status;
  ASSERT_FALSE(file.Status(&status));
  EXPECT_EQ(status.type, FileType::kRegular);
  EXPECT_EQ(status.identity.size, 0);
  EXPECT_FALSE(file.SyncToDisk());
  File again;
  // The file exists from the first call, and creating must fail instead of opening or emptying it.
  EXPECT_EQ(File::CreateNew(path, 0600, &again), std::errc::file_exists);
  EXPECT_FALSE(again.is_open());
}

TEST(FileTest, ReadsAtAnOffsetUpToTheEnd) {
  test_support::ScratchFolder folder;
  const std::string path = folder.Write("pages", "0123456789");
  File file;
  ASSERT_FALSE(File::OpenForReading(path, &file));
  std::vector<uint8_t> buffer(4);
  size_t done = 0;
  ASSERT_FALSE(file.ReadAt(3, buffer, &done));
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "3456");
  // Ten bytes less an offset of 8 leaves 2, so a short read at the end is a success and the count
  // is what tells the caller.
  ASSERT_FALSE(file.ReadAt(8, buffer, &done));
  EXPECT_EQ(done, 2u) << "fewer at the end";
  // Reading from 0 after a read at 8 shows that each read depends on its own offset alone.
  ASSERT_FALSE(file.ReadAt(0, buffer, &done));
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "0123") << "no position of its own";
  File missing;
  EXPECT_EQ(File::OpenForReading(folder.File("missing"), &missing),
            std::errc::no_such_file_or_directory);
}

TEST(FileTest, LocksExcludeEachOtherWithinOneProcess) {
  test_support::ScratchFolder folder;
  const std::string path = folder.File(".a.db.ktvcat-lock");
  File holder;
  // The second argument says whether a missing lock file is created; with false, as in the last
  // check, a missing name is an error.
  ASSERT_FALSE(File::OpenLockFile(path, true, &holder));
  std::error_code error;
  ASSERT_EQ(holder.TryLock(LockMode::kExclusive, error), LockOutcome::kLocked);
  File other;
  ASSERT_FALSE(File::OpenLockFile(path, false, &other));
  // Even a shared lock is refused while the exclusive one is held. The lock belongs to the open
  // file and not to the process, otherwise a second handle in the same process would get it.
  EXPECT_EQ(other.TryLock(LockMode::kShared, error), LockOutcome::kHeldElsewhere);
  EXPECT_EQ(other.TryLock(LockMode::kExclusive, error), LockOutcome::kHeldElsewhere);
  // Closing the holder releases its lock, with no separate unlock call.
  holder.Close();
  EXPECT_EQ(other.TryLock(LockMode::kShared, error), LockOutcome::kLocked);
  File missing;
  EXPECT_EQ(File::OpenLockFile(folder.File("none"), false, &missing),
            std::errc::no_such_file_or_directory);
}

TEST(FileTest, UniqueFilesAreWrittenAtOffsetsSizedAndClosed) {
  test_support::ScratchFolder folder;
  const std::string prefix = folder.File("歌曲.mdb.tmp-");
  File first;
  std::string first_path;
  ASSERT_FALSE(File::CreateUnique(prefix, 0644, &first, &first_path));
  File second;
  std::string second_path;
  ASSERT_FALSE(File::CreateUnique(prefix, 0644, &second, &second_path));
  EXPECT_NE(first_path, second_path);
  EXPECT_EQ(first_path.size(), prefix.size() + 6);
  EXPECT_EQ(first_path.rfind(prefix, 0), 0u);
  const std::string page = "page";
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(page.data()), page.size());
  // Writing at 6 first leaves a gap. The file becomes 6 + 4 = 10 bytes, the second write fills 0
  // to 3, and bytes 4 and 5 read as zeros.
  ASSERT_FALSE(first.WriteAt(6, bytes));
  ASSERT_FALSE(first.WriteAt(0, bytes));
  FileStatus status;
  ASSERT_FALSE(first.Status(&status));
  EXPECT_EQ(status.identity.size, 10);
  EXPECT_EQ(status.mode, 0644u);
  // Cutting 10 bytes to 8 keeps "page", the two zeros and the "pa" of the later block.
  ASSERT_FALSE(first.SetSize(8));
  EXPECT_FALSE(first.CloseChecked());
  EXPECT_FALSE(first.is_open());
  EXPECT_FALSE(first.CloseChecked()) << "closing twice is nothing";
  // The length 8 is given because a string built from the literal alone would end at the first
  // zero byte.
  EXPECT_EQ(test_support::ReadFileBytes(first_path), std::string("page\0\0pa", 8));
  File failed;
  std::string pattern;
  EXPECT_TRUE(File::CreateUnique(folder.File("missing/a.tmp-"), 0644, &failed, &pattern));
  EXPECT_EQ(pattern, folder.File("missing/a.tmp-XXXXXX"));
}

TEST(FileTest, MovedFilesKeepTheirHandle) {
  test_support::ScratchFolder folder;
  File first;
  ASSERT_FALSE(File::CreateNew(folder.File("a"), 0600, &first));
  File second = std::move(first);
  // The moved-from object is read on purpose: it must report itself closed, while the status call
  // below shows that the handle still works through its new owner.
  EXPECT_FALSE(first.is_open());
  EXPECT_TRUE(second.is_open());
  FileStatus status;
  EXPECT_FALSE(second.Status(&status));
}

}  // namespace
}  // namespace ktvcat::platform

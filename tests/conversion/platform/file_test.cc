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
  ASSERT_FALSE(file.ReadAt(8, buffer, &done));
  EXPECT_EQ(done, 2u) << "fewer at the end";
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
  ASSERT_FALSE(File::OpenLockFile(path, true, &holder));
  std::error_code error;
  ASSERT_EQ(holder.TryLock(LockMode::kExclusive, error), LockOutcome::kLocked);
  File other;
  ASSERT_FALSE(File::OpenLockFile(path, false, &other));
  EXPECT_EQ(other.TryLock(LockMode::kShared, error), LockOutcome::kHeldElsewhere);
  EXPECT_EQ(other.TryLock(LockMode::kExclusive, error), LockOutcome::kHeldElsewhere);
  holder.Close();
  EXPECT_EQ(other.TryLock(LockMode::kShared, error), LockOutcome::kLocked);
  File missing;
  EXPECT_EQ(File::OpenLockFile(folder.File("none"), false, &missing),
            std::errc::no_such_file_or_directory);
}

TEST(FileTest, MovedFilesKeepTheirHandle) {
  test_support::ScratchFolder folder;
  File first;
  ASSERT_FALSE(File::CreateNew(folder.File("a"), 0600, &first));
  File second = std::move(first);
  EXPECT_FALSE(first.is_open());
  EXPECT_TRUE(second.is_open());
  FileStatus status;
  EXPECT_FALSE(second.Status(&status));
}

}  // namespace
}  // namespace ktvcat::platform

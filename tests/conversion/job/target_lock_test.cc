/*
 * Checks that a target file has one writer at a time, kept by a lock file that exists while a
 * TargetLock object lives. The tests use the scope of such an object as the length of a run and
 * look from outside through TargetIsLocked and the folder's listing. The third constructor
 * argument chooses between failing at once and waiting, and the fourth, when given, is a flag that
 * ends the wait once it turns true.
 */
#include "conversion/job/target_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "conversion/base/error.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchFolder;

TEST(TargetLockTest, ASecondRunFailsAtOnceWhileTheFirstHoldsTheLock) {
  ScratchFolder folder;
  const fs::path target = folder.path() / "song.db";
  EXPECT_FALSE(TargetIsLocked(target.string()));
  {
    const TargetLock first(target, "song.db", false, nullptr);
    EXPECT_TRUE(TargetIsLocked(target.string()));
    EXPECT_TRUE(fs::exists(LockPathFor(target)));
    try {
      // Both locks are taken by one process and one thread, so the lock has to exclude a second
      // holder even there.
      const TargetLock second(target, "song.db", false, nullptr);
      FAIL() << "two runs hold the lock";
    } catch (const ConversionError& e) {
      EXPECT_EQ(std::string(e.what()), "another run is writing song.db");
    }
    // Another target in the same folder is not held up.
    const TargetLock other(folder.path() / "other.db", "other.db", false, nullptr);
  }
  EXPECT_FALSE(TargetIsLocked(target.string()));
  EXPECT_TRUE(folder.Names().empty()) << "the lock file is removed at the end";
}

TEST(TargetLockTest, AWaitingRunTakesTheLockWhenTheFirstEnds) {
  ScratchFolder folder;
  const fs::path target = folder.path() / "song.db";
  std::optional<TargetLock> first;
  first.emplace(target, "song.db", false, nullptr);
  std::atomic<bool> second_has_it{false};
  std::thread second([&] {
    const TargetLock lock(target, "song.db", true, nullptr);
    second_has_it = true;
  });
  // The pause gives the second thread time to reach its wait; without it the flag could be false
  // merely because the thread had not started.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(second_has_it.load());
  first.reset();  // removes the lock file the second run waits on
  second.join();
  EXPECT_TRUE(second_has_it.load());
  EXPECT_TRUE(folder.Names().empty());
}

TEST(TargetLockTest, CancellingAWaitingRunEndsTheWait) {
  ScratchFolder folder;
  const fs::path target = folder.path() / "song.db";
  const TargetLock first(target, "song.db", false, nullptr);
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel = true;
  });
  // The first lock is held to the end of the test, so the flag set after 100 ms is the only way
  // out of this constructor.
  EXPECT_THROW(TargetLock(target, "song.db", true, &cancel), CancelledError);
  canceller.join();
}

TEST(TargetLockTest, TheLockFileOfAKilledRunIsTakenOverAndRemoved) {
  ScratchFolder folder;
  const fs::path target = folder.path() / "song.db";
  // A lock file that merely exists does not count as held.
  std::ofstream(LockPathFor(target)) << "";  // nobody holds it
  EXPECT_FALSE(TargetIsLocked(target.string()));
  { const TargetLock lock(target, "song.db", false, nullptr); }
  EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
}  // namespace ktvcat

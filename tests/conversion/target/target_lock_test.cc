/*
 * Checks that one run at a time can hold the lock of a target, with several lock objects in one
 * process playing the separate runs. A TargetLock takes the lock in its constructor and gives it
 * up in its destructor, so scopes, an optional and a thread's life decide who holds it. The third
 * argument chooses between failing at once and waiting, and the fourth can point to a flag that
 * ends the wait. Several tests end by listing the scratch folder, because a released lock must
 * leave no file behind.
 */
#include "conversion/target/target_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "conversion/base/error.h"
#include "conversion/target/file_names.h"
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
      // Both locks are taken by one process, so they have to conflict even there; POSIX record
      // locks, which belong to the process, would not.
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
  // An optional lets the test release the lock at a chosen moment instead of at the end of the
  // scope.
  std::optional<TargetLock> first;
  first.emplace(target, "song.db", false, nullptr);
  std::atomic<bool> second_has_it{false};
  std::thread second([&] {
    const TargetLock lock(target, "song.db", true, nullptr);
    second_has_it = true;
  });
  // Gives the second thread time to reach its wait. If it starts late, the check below still
  // holds, so a slow machine causes no false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(second_has_it.load());
  first.reset();  // removes the lock file the second run waits on
  // The thread's lock is destroyed before join returns, so the listing below cannot catch its
  // file.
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
  // The first lock is held until the test ends, so only the flag can end this wait; if it were
  // ignored, the constructor would never return.
  EXPECT_THROW(TargetLock(target, "song.db", true, &cancel), CancelledError);
  canceller.join();
}

TEST(TargetLockTest, TheLockFileOfAKilledRunIsTakenOverAndRemoved) {
  ScratchFolder folder;
  const fs::path target = folder.path() / "song.db";
  std::ofstream(LockPathFor(target)) << "";  // nobody holds it
  // The mere existence of the file does not count as a lock; somebody has to hold it.
  EXPECT_FALSE(TargetIsLocked(target.string()));
  { const TargetLock lock(target, "song.db", false, nullptr); }
  EXPECT_TRUE(folder.Names().empty());
}

// Whatever other than a file has the lock file's name is refused at once:
// a FIFO that nobody writes would otherwise hold open(2) forever, and a link
// would let someone else choose the file that is locked and removed.
TEST(TargetLockTest, AnythingButAFileAtTheLockNameIsRefusedWithoutWaiting) {
  // One kind of entry to plant at the lock's path, with a part of the message expected for it.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string says;
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       "it is not a regular file"},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
      {"link", [](const fs::path& p) { fs::create_symlink("/etc/hostname", p); },
       "a symbolic link is there"},
      {"device",
       [](const fs::path& p) {
         if (::getuid() == 0) {
           ASSERT_EQ(::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         } else {
           ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);  // no devices without root
         }
       },
       "it is not a regular file"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    const fs::path target = folder.path() / "song.db";
    c.make(LockPathFor(target));
    // Waiting must make no difference here, since no other run would ever clear the entry away.
    for (const bool wait : {false, true}) {
      try {
        const TargetLock lock(target, "song.db", wait, nullptr);
        ADD_FAILURE() << c.name << ": locked";
      } catch (const ConversionError& e) {
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
            << c.name << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find(LockPathFor(target)), std::string::npos);
      }
    }
    // An entry that cannot be locked is reported as not locked, and asking must not block on the
    // FIFO either.
    EXPECT_FALSE(TargetIsLocked(target.string())) << c.name;
    EXPECT_EQ(folder.Names().size(), 1u) << c.name << ": the planted file stays";
  }
}

TEST(TargetLockTest, LongNamesThatStartAlikeHaveLocksOfTheirOwn) {
  ScratchFolder folder;
  // Each target name has 230 + 5 = 235 bytes, which is valid but leaves little room for additions.
  // The two share their first 231 bytes, so lock names made by merely cutting them short could
  // coincide.
  const std::string start(230, 'n');
  const TargetLock a(folder.path() / (start + "-A.db"), "A", false, nullptr);
  // Both locks are held at once; if they shared a file, this constructor would throw.
  const TargetLock b(folder.path() / (start + "-B.db"), "B", false, nullptr);
  EXPECT_NE(LockPathFor(folder.path() / (start + "-A.db")),
            LockPathFor(folder.path() / (start + "-B.db")));
  EXPECT_LE(fs::path(LockPathFor(folder.path() / (start + "-A.db"))).filename().string().size(),
            255u);
}

}  // namespace
}  // namespace ktvcat

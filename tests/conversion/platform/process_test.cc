// Processes as the system tells of them: this one, an ended one, a zombie.

#include "conversion/platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ktvcat::platform {
namespace {

TEST(ProcessTest, ThisProcessIsFoundWithTheSameStartEachTime) {
  EXPECT_EQ(CurrentProcessId(), static_cast<int64_t>(getpid()));
  ProcessState first;
  ProcessState second;
  ASSERT_EQ(LookUpProcess(CurrentProcessId(), &first), ProcessLookup::kFound);
  ASSERT_EQ(LookUpProcess(CurrentProcessId(), &second), ProcessLookup::kFound);
  EXPECT_FALSE(first.ended);
  EXPECT_GT(first.start_time, 0u);
  EXPECT_EQ(first.start_time, second.start_time);
  EXPECT_FALSE(BootId().empty());
  EXPECT_EQ(BootId(), BootId());
}

TEST(ProcessTest, AZombieHasEndedAndAReapedProcessIsGone) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Ended but not collected: still there, and said to have ended.
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  ProcessState state;
  ASSERT_EQ(LookUpProcess(child, &state), ProcessLookup::kFound);
  EXPECT_TRUE(state.ended);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_EQ(LookUpProcess(child, &state), ProcessLookup::kNoSuchProcess);
}

}  // namespace
}  // namespace ktvcat::platform

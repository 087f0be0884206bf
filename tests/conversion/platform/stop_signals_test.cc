// SIGINT, SIGTERM and SIGHUP as a request to stop, in this process.

#include "conversion/platform/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "conversion/platform/file.h"
#include "conversion/platform/path.h"
#include "scratch_folder.h"

namespace ktvcat::platform {
namespace {

std::atomic<int> previous_handler_calls{0};
extern "C" void PreviousHandler(int) { previous_handler_calls.fetch_add(1); }

TEST(CancelOnSignalsTest, EachSignalSetsTheFlag) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    CancelOnSignals cancel;
    EXPECT_FALSE(cancel.flag()->load());
    EXPECT_EQ(cancel.signal_received(), 0);
    ASSERT_EQ(raise(signal_number), 0);
    EXPECT_TRUE(cancel.flag()->load()) << strsignal(signal_number);
    EXPECT_EQ(cancel.signal_received(), signal_number);
  }
}

TEST(CancelOnSignalsTest, PutsThePreviousHandlersBack) {
  struct sigaction action = {};
  action.sa_handler = PreviousHandler;
  sigemptyset(&action.sa_mask);
  struct sigaction old_interrupt, old_terminate;
  ASSERT_EQ(sigaction(SIGINT, &action, &old_interrupt), 0);
  ASSERT_EQ(sigaction(SIGTERM, &action, &old_terminate), 0);
  {
    CancelOnSignals cancel;
    raise(SIGINT);
    EXPECT_EQ(previous_handler_calls.load(), 0);
  }
  raise(SIGINT);
  raise(SIGTERM);
  EXPECT_EQ(previous_handler_calls.load(), 2);
  sigaction(SIGINT, &old_interrupt, nullptr);
  sigaction(SIGTERM, &old_terminate, nullptr);
}

// Closing a terminal sends SIGHUP twice; an impatient user presses Ctrl-C
// again. Neither may end the process before it has cleaned up, and the run
// still ends with the first request's status.
TEST(CancelOnSignalsDeathTest, LaterSignalsDoNotEndTheProcess) {
  EXPECT_EXIT(
      {
        CancelOnSignals cancel;
        raise(SIGHUP);
        if (!cancel.flag()->load()) _exit(3);
        for (int again : {SIGHUP, SIGHUP, SIGINT, SIGTERM}) raise(again);
        _exit(cancel.signal_received() == SIGHUP && StopRequested() ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StopRequestedTest, HoldsWhileTheHandlersThatGotTheRequestLive) {
  EXPECT_FALSE(StopRequested());
  {
    CancelOnSignals cancel;
    EXPECT_FALSE(StopRequested());
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_TRUE(StopRequested());
  }
  EXPECT_FALSE(StopRequested());
  {
    SignalPipe pipe;
    EXPECT_FALSE(StopRequested());
    ASSERT_EQ(raise(SIGHUP), 0);
    EXPECT_TRUE(StopRequested());
    EXPECT_EQ(pipe.TakeSignals(), std::vector<int>{SIGHUP});
  }
  EXPECT_FALSE(StopRequested());
}

// Under a file-size limit of 4 KiB, writes 8 KiB into a new file named
// after `prefix`: 0 when the write fails with the error, another number when
// something else went wrong. Without FailWritesPastTheFileSizeLimit the
// process would end by SIGXFSZ instead.
int WriteFailsPastASmallLimit(const std::string& prefix) {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
  limit.rlim_cur = 4096;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
  FailWritesPastTheFileSizeLimit();
  File file;
  std::string path;
  if (File::CreateUnique(prefix, 0600, &file, &path)) return 3;
  const std::vector<uint8_t> bytes(8192, 'x');
  return file.WriteAt(0, bytes) == std::errc::file_too_large ? 0 : 4;
}

TEST(FileSizeLimitDeathTest, AWritePastTheLimitFails) {
  test_support::ScratchFolder folder;
  const std::string prefix = JoinPath(folder.path().string(), "big-");
  EXPECT_EXIT(_exit(WriteFailsPastASmallLimit(prefix)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ktvcat::platform

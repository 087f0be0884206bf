// SIGINT and SIGTERM as a cancel request, in this process.

#include "conversion/platform/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace ktvcat::platform {
namespace {

// A signal handler takes no context, so it reports through this global, which is atomic because
// the handler may interrupt any code.
std::atomic<int> previous_handler_calls{0};
extern "C" void PreviousHandler(int) { previous_handler_calls.fetch_add(1); }

TEST(CancelOnSignalsTest, EachSignalSetsTheFlag) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    CancelOnSignals cancel;
    EXPECT_FALSE(cancel.flag()->load());
    EXPECT_EQ(cancel.signal_received(), 0);
    // raise() returns only after the handler has run in this thread, so the flag can be read at
    // once. Each pass has its own object and starts with a clear flag.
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
    // This object's handler takes the signal, so the count stays 0 until the scope ends.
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

TEST(CancelOnSignalsDeathTest, ASecondSignalEndsTheProcess) {
  // The statement runs in a child process; exit codes 3 and 4 both fail the match, as only death
  // by SIGINT passes.
  EXPECT_EXIT(
      {
        CancelOnSignals cancel;
        raise(SIGINT);
        if (!cancel.flag()->load()) _exit(3);
        raise(SIGINT);
        _exit(4);  // not reached
      },
      ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
}  // namespace ktvcat::platform

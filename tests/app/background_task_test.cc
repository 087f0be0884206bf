// Tests of the background task on its own: cancellation on destruction, and
// the channel closed after the body.

#include "app/background_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ktvcat::app {
namespace {

TEST(BackgroundTaskTest, DestroyingARunningTaskCancelsAndJoinsIt) {
  std::atomic<bool> saw_cancel{false};
  {
    auto task = CreateTask(
        [&](TaskContext& context) {
          while (!context.cancel.load()) std::this_thread::yield();
          saw_cancel = true;
        },
        "HelloWorld");
    task->Run();
    EXPECT_THROW(task->Run(), std::logic_error);
  }
  EXPECT_TRUE(saw_cancel.load());
}

TEST(BackgroundTaskTest, ClosesItsChannelAfterTheBody) {
  auto task = CreateTask([](TaskContext& c) { c.channel.Send({5, "five"}); }, "HelloWorld");
  task->Run();
  task->Join();
  std::vector<ProgressMessage> out;
  EXPECT_FALSE(task->Channel().Finished());  // one message still to take
  EXPECT_EQ(task->Channel().TakeUpTo(10, &out), 1u);
  EXPECT_TRUE(task->Channel().Finished());
  EXPECT_TRUE(task->Outcome().succeeded);
  EXPECT_THROW(task->SetNotifier([] {}), std::logic_error);
}

}  // namespace
}  // namespace ktvcat::app

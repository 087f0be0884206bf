// Tests of the task monitor: the task's thread, the order and completeness of
// delivery, the single end after the last message, slices, the outcome carried
// to the end, cancellation and re-registration.

#include "app/task_monitor.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/background_task.h"
#include "conversion/base/error.h"
#include "gui_test_support.h"

namespace ktvcat::app {
namespace {

using test_support::RunEventsUntil;

// Records what the monitor raises.
struct Recorder {
  std::vector<ProgressMessage> messages;
  int terminated = 0;
  // Taken when the end is raised, so a message delivered later makes it differ from the final
  // count.
  size_t messages_at_end = 0;
  TaskOutcome outcome;
  // Starts as true so that a test expecting false fails if the end handler never ran.
  bool registered_at_end = true;

  // The handlers keep pointers to this recorder and to the monitor, so both must stay in place for
  // as long as events are delivered.
  void Attach(TaskMonitor& monitor) {
    monitor.OnTaskMessage = [this](const BackgroundTask&, const ProgressMessage& message) {
      EXPECT_EQ(terminated, 0) << "a message after the end";
      messages.push_back(message);
    };
    monitor.OnTaskTerminated = [this, &monitor](const BackgroundTask& task) {
      ++terminated;
      messages_at_end = messages.size();
      outcome = task.Outcome();
      // Asked inside the handler: the monitor is expected to have let go of the task before it
      // raises the end.
      registered_at_end = monitor.HasTask();
    };
  }
};

// Run in a child process: allows this process one thread (itself), so that
// std::thread fails as under a process limit, then runs one task. Exits 0
// when the task ended as failed with the reason and was reported once.
[[noreturn]] void RunATaskWithoutThreads() {
  // The group has to be changed first, because after setuid the process no longer has the right to
  // change it.
  if (::geteuid() == 0) {
    // Root is not held by process limits: become "nobody".
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
  }
  const rlimit one = {1, 1};
  // The limit counts the threads of the user, and this process already uses up the one allowed, so
  // creating another fails. The exit codes 2 and 3 keep a failed preparation apart from a failed
  // check, which gives 1.
  if (::setrlimit(RLIMIT_NPROC, &one) != 0) ::_exit(3);
  TaskMonitor monitor;
  Recorder recorder;
  recorder.Attach(monitor);
  bool body_ran = false;
  monitor.Monitor(CreateTask([&](TaskContext&) { body_ran = true; }, "T")).Run();
  const bool ended = RunEventsUntil([&] { return recorder.terminated == 1; });
  // Leaving through _exit skips static destructors and exit handlers, which have no business in
  // this child of the test program.
  const bool reported = !recorder.outcome.succeeded &&
                        recorder.outcome.error.find("cannot create a thread") != std::string::npos;
  ::_exit(ended && reported && !body_ran && !monitor.HasTask() ? 0 : 1);
}

TEST(TaskMonitorTest, ATaskThatGetsNoThreadEndsAsFailedInsteadOfAborting) {
  // This style starts the test binary afresh for the child instead of continuing in a bare fork,
  // which is unreliable once threads exist. The lowered limit and the changed user stay confined
  // to that child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunATaskWithoutThreads(), ::testing::ExitedWithCode(0), "");
}

TEST(TaskMonitorTest, FiveThousandMessagesAsFastAsPossibleArriveInOrderThenOneEnd) {
  TaskMonitor monitor;
  Recorder recorder;
  recorder.Attach(monitor);
  // It needs no lock, because the test thread does not touch it until the end of the task has been
  // delivered.
  std::vector<uint16_t> accepted;  // written by the task, read after its end
  monitor
      .Monitor(CreateTask(
          [&accepted](TaskContext& context) {
            for (int i = 0; i < 5000; ++i) {
              const uint16_t id = static_cast<uint16_t>(i);
              // Send may turn a message down when the sender outruns the reader, so the test
              // records what was accepted and holds the monitor to that, not to 5000.
              if (context.channel.Send({id, "row " + std::to_string(i)})) accepted.push_back(id);
            }
          },
          "HelloWorld"))
      .Run();

  ASSERT_TRUE(RunEventsUntil([&] { return recorder.terminated > 0; }));
  // Anything still queued would be raised now; nothing may come.
  QCoreApplication::processEvents();

  EXPECT_EQ(recorder.terminated, 1);
  EXPECT_FALSE(monitor.HasTask());
  EXPECT_FALSE(recorder.registered_at_end);
  EXPECT_TRUE(recorder.outcome.succeeded);
  // Keeps the comparison below from passing on a nearly empty list.
  EXPECT_GE(accepted.size(), size_t{1000});  // the channel holds 1000 without waiting
  // Equal sizes mean that nothing accepted was lost or doubled; this also guards the indexing in
  // the loop.
  ASSERT_EQ(recorder.messages.size(), accepted.size());
  EXPECT_EQ(recorder.messages_at_end, accepted.size());
  for (size_t i = 0; i < accepted.size(); ++i) {
    // Ids are compared by position, so a swapped pair fails even though the count is right.
    ASSERT_EQ(recorder.messages[i].id, accepted[i]) << "message " << i;
    ASSERT_EQ(recorder.messages[i].text, "row " + std::to_string(accepted[i]));
  }
}

TEST(TaskMonitorTest, BodyRunsOnANewThreadNamedAfterTheTask) {
  TaskMonitor monitor;
  Recorder recorder;
  recorder.Attach(monitor);
  std::string thread_name;
  std::thread::id body_thread;
  monitor
      .Monitor(CreateTask(
          [&](TaskContext&) {
            // Linux limits a thread name to 15 characters and the closing zero; "HelloWorld" has
            // 10 and comes through uncut.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            thread_name = name;
            body_thread = std::this_thread::get_id();
          },
          "HelloWorld"))
      .Run();
  // The variables written on the task's thread are read only after this wait.
  ASSERT_TRUE(RunEventsUntil([&] { return recorder.terminated > 0; }));
  EXPECT_EQ(thread_name, "HelloWorld");
  EXPECT_NE(body_thread, std::this_thread::get_id());
  // A default id belongs to no thread, so this fails if the body never stored its own; the
  // comparison before it would pass in that case.
  EXPECT_NE(body_thread, std::thread::id());
}

TEST(TaskMonitorTest, CarriesTheOutcomeOfTheBodyToTheEnd) {
  struct Case {
    const char* what;
    std::function<void()> body;
    bool succeeded;
    std::string error;
  };
  const Case cases[] = {
      {"returns", [] {}, true, ""},
      {"throws ConversionError",
       [] { throw ConversionError("ok_song, row 3: database or disk is full"); }, false,
       "ok_song, row 3: database or disk is full"},
      {"cancelled", [] { throw CancelledError(); }, false, "the conversion was cancelled"},
      {"throws something else", [] { throw 42; }, false,
       "task \"HelloWorld\" failed with an unknown exception"},
  };
  for (const Case& c : cases) {
    TaskMonitor monitor;
    Recorder recorder;
    recorder.Attach(monitor);
    monitor
        .Monitor(CreateTask(
            [&c](TaskContext& context) {
              // Sent ahead of the outcome, to show that a body which throws does not take its
              // earlier messages with it.
              context.channel.Send({1, "first"});
              c.body();
            },
            "HelloWorld"))
        .Run();
    ASSERT_TRUE(RunEventsUntil([&] { return recorder.terminated > 0; })) << c.what;
    EXPECT_EQ(recorder.outcome.succeeded, c.succeeded) << c.what;
    EXPECT_EQ(recorder.outcome.error, c.error) << c.what;
    ASSERT_EQ(recorder.messages.size(), 1u) << c.what << ": the message before the failure";
    EXPECT_EQ(recorder.messages[0].text, "first");
  }
}

TEST(TaskMonitorTest, DeliversInSlicesSoOtherEventsGetTheirTurn) {
  TaskMonitor monitor;
  // The time limit is generous on purpose: the count of 10 is what should end a slice, also on a
  // slow machine.
  monitor.SetSlice(10, std::chrono::milliseconds(1000));
  Recorder recorder;
  recorder.Attach(monitor);
  std::promise<void> all_sent;
  std::promise<void> may_end;
  // A shared future can be copied along with the closure that holds it, which a plain future
  // cannot.
  std::shared_future<void> may_end_future = may_end.get_future().share();
  monitor
      .Monitor(CreateTask(
          [&all_sent, may_end_future](TaskContext& context) {
            // 100 messages fit into the channel, so the sender does not wait for a reader. It must
            // not, as the test thread is blocked until all are sent.
            for (int i = 0; i < 100; ++i) context.channel.Send({static_cast<uint16_t>(i), "x"});
            all_sent.set_value();
            may_end_future.wait();
          },
          "HelloWorld"))
      .Run();
  // Waiting on the promise runs no events, so delivery cannot begin before the queue is complete.
  all_sent.get_future().wait();  // 100 messages queued, none taken yet

  // One turn of the event loop delivers one slice and leaves the rest for later turns.
  QCoreApplication::processEvents();
  EXPECT_EQ(recorder.messages.size(), 10u);
  QCoreApplication::processEvents();
  EXPECT_EQ(recorder.messages.size(), 20u);

  // The body was held open until here, so the end of the task could not mix with the counted
  // slices.
  may_end.set_value();
  ASSERT_TRUE(RunEventsUntil([&] { return recorder.terminated > 0; }));
  ASSERT_EQ(recorder.messages.size(), 100u);
  // The order must also hold across the borders between slices.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(recorder.messages[i].id, i);
}

TEST(TaskMonitorTest, RefusesASecondTaskWhileOneIsMonitored) {
  TaskMonitor monitor;
  Recorder recorder;
  recorder.Attach(monitor);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The body waits for the promise, so the first task is certain to be registered when the second
  // one arrives.
  monitor.Monitor(CreateTask([released](TaskContext&) { released.wait(); }, "first")).Run();
  EXPECT_THROW(monitor.Monitor(CreateTask([](TaskContext&) {}, "second")), std::logic_error);
  // The refusal must leave the first task registered and able to end as usual.
  EXPECT_TRUE(monitor.HasTask());
  release.set_value();
  ASSERT_TRUE(RunEventsUntil([&] { return recorder.terminated > 0; }));
  EXPECT_EQ(recorder.terminated, 1);
}

// A task whose body has ended no longer runs, even while its last messages
// wait to be delivered (the window then closes without asking).
TEST(TaskMonitorTest, ATaskStopsRunningWhenItsBodyEndsBeforeItsMessagesAreShown) {
  TaskMonitor monitor;
  Recorder recorder;
  recorder.Attach(monitor);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> sent{false};
  // The reference is good while the monitor holds the task; it is not used after the end has been
  // delivered.
  BackgroundTask& task = monitor.Monitor(CreateTask(
      [released, &sent](TaskContext& context) {
        released.wait();
        for (int i = 0; i < 10; ++i) context.channel.Send({1, "row"});
        sent = true;
      },
      "T"));
  task.Run();
  // The body is still waiting for the release, so this answer does not depend on timing.
  EXPECT_TRUE(monitor.TaskRunning());
  release.set_value();
  // No events are processed meanwhile: the messages and the end stay queued.
  while (!task.BodyEnded()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(sent.load());
  // The two questions part here: the task stays registered until its end is delivered, but it
  // stopped running with its body.
  EXPECT_TRUE(monitor.HasTask());
  EXPECT_FALSE(monitor.TaskRunning());
  ASSERT_TRUE(RunEventsUntil([&] { return recorder.terminated > 0; }));
  EXPECT_FALSE(monitor.HasTask());
  EXPECT_FALSE(monitor.TaskRunning());
}

TEST(TaskMonitorTest, TheEndHandlerMayStartTheNextTask) {
  TaskMonitor monitor;
  std::vector<std::string> ended;
  monitor.OnTaskTerminated = [&](const BackgroundTask& task) {
    ended.push_back(task.Name());
    // Only the first end starts a task; otherwise each end would start another without a stop.
    if (ended.size() == 1) {
      // Possible because the first task is no longer registered when its end is raised; otherwise
      // this call would throw, as it does for a second task during a run.
      monitor.Monitor(CreateTask(
                          [](TaskContext& c) {
                            c.channel.Send({2, "two"});
                          },
                          "second"))
          .Run();
    }
  };
  std::vector<std::string> texts;
  monitor.OnTaskMessage = [&](const BackgroundTask&, const ProgressMessage& m) {
    texts.push_back(m.text);
  };
  monitor.Monitor(CreateTask([](TaskContext& c) { c.channel.Send({1, "one"}); }, "first")).Run();
  ASSERT_TRUE(RunEventsUntil([&] { return ended.size() == 2; }));
  EXPECT_EQ(ended, (std::vector<std::string>{"first", "second"}));
  // The handlers are set once and serve both tasks, so the monitor keeps them across a new
  // registration.
  EXPECT_EQ(texts, (std::vector<std::string>{"one", "two"}));
  EXPECT_FALSE(monitor.HasTask());
}

TEST(TaskMonitorTest, CancelAndDropStopsTheBodyAndRaisesNothing) {
  TaskMonitor monitor;
  Recorder recorder;
  recorder.Attach(monitor);
  std::atomic<bool> saw_cancel{false};
  std::promise<void> running;
  monitor
      .Monitor(CreateTask(
          [&](TaskContext& context) {
            running.set_value();
            while (!context.cancel.load()) context.channel.Send({0, "busy"});
            saw_cancel = true;
            throw CancelledError();
          },
          "HelloWorld"))
      .Run();
  // Without this wait the cancellation could come before the body has started, and the flag would
  // say nothing about stopping a running one.
  running.get_future().wait();
  monitor.CancelAndDrop();
  // Read directly after the call, with no events in between: CancelAndDrop returns after the body
  // has ended. Nothing takes messages meanwhile, so Send must also come back for the loop to see
  // the cancellation.
  EXPECT_TRUE(saw_cancel.load());
  EXPECT_FALSE(monitor.HasTask());
  QCoreApplication::processEvents();  // a drain still posted finds nothing
  EXPECT_EQ(recorder.terminated, 0);
}

}  // namespace
}  // namespace ktvcat::app

// A background task of the window: a body that runs once on a new thread of
// its own, named after the task, with the progress channel towards the monitor
// that registered it, a cancel flag that the body polls, and the outcome of
// the body (success, or the text of the exception that ended it).
//
// The body's exceptions are caught on the task's thread and kept in the
// outcome; after the body returns or throws, the task closes its channel, so
// the reader sees the end only after every message the body sent.

#ifndef KTVCAT_APP_BACKGROUND_TASK_H_
#define KTVCAT_APP_BACKGROUND_TASK_H_

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "conversion/base/error.h"
#include "conversion/job/progress_channel.h"

namespace ktvcat::app {

// What the body gets to work with.
struct TaskContext {
  ProgressChannel& channel;         // send progress here; the task closes it
  const std::atomic<bool>& cancel;  // set when the owner wants the body to stop
};

using TaskBody = std::function<void(TaskContext& context)>;

struct TaskOutcome {
  bool succeeded = false;
  std::string error;  // what() of the exception that ended the body; empty on success
  ErrorKind error_kind = ErrorKind::kOther;  // the kind of a ConversionError that ended it
};

class BackgroundTask {
 public:
  // `name` becomes the thread's name (cut to the 15 bytes the system keeps).
  BackgroundTask(std::string name, TaskBody body);
  // Requests cancellation and waits for a thread still running.
  ~BackgroundTask();

  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  const std::string& Name() const { return name_; }

  // Gives the channel a notifier, called on the task's thread once for each
  // message put into it and once at the end; must not block. Before Run() only
  // (throws std::logic_error afterwards).
  void SetNotifier(std::function<void()> notify);

  // Starts the body on a new thread. Once only (throws std::logic_error on a
  // second call). When no thread can be created, the task ends at once as
  // failed, with the reason in its outcome and its channel closed.
  void Run();

  // Asks the body to stop at its next check. Any thread.
  void RequestCancel() { cancel_.store(true); }

  // Waits until the thread has ended; returns at once when it never ran or
  // was already joined. Not from the task's own thread.
  void Join();

  // The reader side of the progress channel.
  ProgressChannel& Channel() { return *channel_; }

  // True once the body has returned or thrown (or could not start), even
  // while messages it sent are still waiting to be taken. Any thread.
  bool BodyEnded() const { return body_ended_.load(); }

  // How the body ended. Valid after Join() of a task that ran.
  const TaskOutcome& Outcome() const { return outcome_; }

 private:
  void ThreadMain();

  const std::string name_;
  TaskBody body_;
  std::unique_ptr<ProgressChannel> channel_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> body_ended_{false};
  TaskOutcome outcome_;
  bool started_ = false;
  std::thread thread_;
};

// A task named `name` with `body`, not yet running.
std::unique_ptr<BackgroundTask> CreateTask(TaskBody body, std::string name);

}  // namespace ktvcat::app

#endif  // KTVCAT_APP_BACKGROUND_TASK_H_

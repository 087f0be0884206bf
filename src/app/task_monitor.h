// The window's task event monitor: owns the running task from registration
// until it has reported the task's end, and brings the task's progress
// messages and its end to the UI thread.
//
// The task's channel notifier posts one queued call to the monitor's thread
// (coalesced: at most one is pending). There the monitor takes messages out
// of the channel in slices, at most a set number of messages or a set time per
// event-loop turn, so the window stays responsive however fast the task
// sends. It raises OnTaskMessage once per message in the order sent, and,
// after the last message, joins the task's thread, drops the task and raises
// OnTaskTerminated exactly once with it. Handlers run on the UI thread; they
// may start a new task (the ended one is no longer registered by then).

#ifndef KTVCAT_APP_TASK_MONITOR_H_
#define KTVCAT_APP_TASK_MONITOR_H_

#include <QObject>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "app/background_task.h"
#include "conversion/job/progress_channel.h"

namespace ktvcat::app {

class TaskMonitor : public QObject {
  Q_OBJECT

 public:
  static constexpr size_t kDefaultSliceMessages = 200;
  static constexpr std::chrono::milliseconds kDefaultSliceTime{8};

  explicit TaskMonitor(QObject* parent = nullptr);
  // Cancels and drops a task still registered, waiting for its thread.
  ~TaskMonitor() override;

  // Registers `task`, which must not be running yet, and wires its channel to
  // this monitor. Returns the task so that the caller can Run() it. Throws
  // std::logic_error while another task is registered.
  BackgroundTask& Monitor(std::unique_ptr<BackgroundTask> task);

  // True from Monitor() until the task's end has been raised or it was dropped.
  bool HasTask() const { return task_ != nullptr; }
  // True while the registered task's body still runs (its end not yet
  // reached, whether or not its last messages have been shown).
  bool TaskRunning() const { return task_ != nullptr && !task_->BodyEnded(); }

  // Asks the registered task to stop, waits for its thread and drops it with
  // the messages not yet delivered; raises nothing. No-op without a task.
  void CancelAndDrop();

  // Bounds of one delivery slice (at least one message per slice).
  void SetSlice(size_t max_messages, std::chrono::milliseconds max_time);

  // Raised on this object's thread; `task` is the one registered.
  std::function<void(const BackgroundTask& task, const ProgressMessage& message)> OnTaskMessage;
  std::function<void(const BackgroundTask& task)> OnTaskTerminated;

 private:
  // Any thread: makes sure one Drain() call is pending.
  void PostDrain();
  // UI thread: delivers one slice, or the end once every message is out.
  void Drain();

  std::unique_ptr<BackgroundTask> task_;
  std::atomic<bool> drain_posted_{false};
  size_t slice_messages_ = kDefaultSliceMessages;
  std::chrono::milliseconds slice_time_ = kDefaultSliceTime;
};

}  // namespace ktvcat::app

#endif  // KTVCAT_APP_TASK_MONITOR_H_

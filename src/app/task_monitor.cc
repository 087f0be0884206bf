#include "app/task_monitor.h"

#include <QMetaObject>
#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ktvcat::app {
namespace {

// Messages taken out of the channel under one lock.
constexpr size_t kBatch = 32;

}  // namespace

TaskMonitor::TaskMonitor(QObject* parent) : QObject(parent) {}

TaskMonitor::~TaskMonitor() { CancelAndDrop(); }

BackgroundTask& TaskMonitor::Monitor(std::unique_ptr<BackgroundTask> task) {
  if (task_) {
    throw std::logic_error("task \"" + task->Name() + "\" registered while task \"" +
                           task_->Name() + "\" is still monitored");
  }
  task->SetNotifier([this] { PostDrain(); });
  task_ = std::move(task);
  return *task_;
}

void TaskMonitor::CancelAndDrop() {
  if (!task_) return;
  std::unique_ptr<BackgroundTask> task = std::move(task_);
  task->RequestCancel();
  task->Join();
}

void TaskMonitor::SetSlice(size_t max_messages, std::chrono::milliseconds max_time) {
  slice_messages_ = std::max<size_t>(1, max_messages);
  slice_time_ = max_time;
}

void TaskMonitor::PostDrain() {
  if (drain_posted_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this, [this] { Drain(); }, Qt::QueuedConnection);
}

void TaskMonitor::Drain() {
  // Cleared first: a message sent from here on posts a new call.
  drain_posted_.store(false);
  BackgroundTask* const task = task_.get();
  if (task == nullptr) return;

  const auto deadline = std::chrono::steady_clock::now() + slice_time_;
  size_t delivered = 0;
  bool slice_used_up = false;
  std::vector<ProgressMessage> batch;
  while (true) {
    if (delivered >= slice_messages_ ||
        (delivered > 0 && std::chrono::steady_clock::now() >= deadline)) {
      slice_used_up = true;
      break;
    }
    batch.clear();
    if (task->Channel().TakeUpTo(std::min(kBatch, slice_messages_ - delivered), &batch) == 0) {
      break;
    }
    for (const ProgressMessage& message : batch) {
      if (OnTaskMessage) OnTaskMessage(*task, message);
      ++delivered;
      // A handler that ran a nested event loop may have seen the task dropped.
      if (task_.get() != task) return;
    }
  }

  if (slice_used_up) {
    PostDrain();
    return;
  }
  if (!task->Channel().Finished()) return;  // the next message or the end posts again

  task->Join();
  std::unique_ptr<BackgroundTask> ended = std::move(task_);
  if (OnTaskTerminated) OnTaskTerminated(*ended);
}

}  // namespace ktvcat::app

/*
 * Runs a body once on its own thread and leaves its result in outcome_, which ThreadMain fills
 * before it sets body_ended_ and closes the channel. SetNotifier must precede Run, because it
 * replaces the channel that a running body holds by reference. When no thread starts, Run takes
 * the same closing steps itself, so a reader learns of the end in one way.
 */
#include "app/background_task.h"

#include <pthread.h>

#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace ktvcat::app {
namespace {

constexpr size_t kMaxThreadNameBytes = 15;  // Linux keeps 16 bytes with the terminator

}  // namespace

BackgroundTask::BackgroundTask(std::string name, TaskBody body)
    : name_(std::move(name)),
      body_(std::move(body)),
      channel_(std::make_unique<ProgressChannel>()) {}

BackgroundTask::~BackgroundTask() {
  // The flag goes up before the wait, so a body that polls it can return early; joining first
  // would wait out the whole body.
  RequestCancel();
  Join();
}

void BackgroundTask::SetNotifier(std::function<void()> notify) {
  if (started_) throw std::logic_error("task \"" + name_ + "\": notifier set after Run()");
  channel_ = std::make_unique<ProgressChannel>(std::move(notify));
}

void BackgroundTask::Run() {
  if (started_) throw std::logic_error("task \"" + name_ + "\" was already run");
  started_ = true;
  try {
    thread_ = std::thread(&BackgroundTask::ThreadMain, this);
  } catch (const std::system_error& e) {
    // No thread (a process limit, a small address space): the task ends at
    // once as failed, and its monitor reports the end as for any other task.
    outcome_.error =
        "task \"" + name_ + "\" cannot start: cannot create a thread (" + e.what() + ")";
    body_ended_.store(true);
    channel_->Close();
  }
}

void BackgroundTask::Join() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundTask::ThreadMain() {
  pthread_setname_np(pthread_self(), name_.substr(0, kMaxThreadNameBytes).c_str());
  TaskContext context{*channel_, cancel_};
  try {
    body_(context);
    outcome_.succeeded = true;
  } catch (const std::exception& e) {
    outcome_.error = e.what();
    outcome_.error_kind = KindOf(e);
    if (outcome_.error.empty()) outcome_.error = "task \"" + name_ + "\" failed without a message";
  } catch (...) {
    outcome_.error = "task \"" + name_ + "\" failed with an unknown exception";
  }
  // Set before the channel closes, so a reader that has seen the channel end also finds
  // BodyEnded() true.
  body_ended_.store(true);
  channel_->Close();
}

std::unique_ptr<BackgroundTask> CreateTask(TaskBody body, std::string name) {
  return std::make_unique<BackgroundTask>(std::move(name), std::move(body));
}

}  // namespace ktvcat::app

/*
 * Passes messages from a sender to a reader through a queue guarded by one mutex, with a condition
 * variable for each side. Closing wakes both sides but keeps what is queued, so the reader can
 * drain it before Finished turns true.
 */
#include "conversion/job/progress_channel.h"

#include <utility>

namespace ktvcat {

ProgressChannel::ProgressChannel(std::function<void()> notify, size_t capacity, size_t resume_level)
    : notify_(std::move(notify)), capacity_(capacity), resume_level_(resume_level) {}

bool ProgressChannel::Send(ProgressMessage message, std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    if (queue_.size() >= capacity_) {
      // Full: wait until the reader has made real room, not just one slot.
      const bool room = sender_cv_.wait_for(
          lock, timeout, [this] { return queue_.size() <= resume_level_ || closed_; });
      // Room below capacity is not enough after a wait: with the defaults, a queue drained from
      // 1000 to 900 at the timeout still drops the message.
      if (!room || closed_) return false;
    }
    queue_.push_back(std::move(message));
  }
  reader_cv_.notify_one();
  if (notify_) notify_();
  return true;
}

void ProgressChannel::Close() {
  {
    std::lock_guard lock(mutex_);
    // A repeated Close returns here, so notify_ runs once for the end.
    if (closed_) return;
    closed_ = true;
  }
  reader_cv_.notify_all();
  sender_cv_.notify_all();
  if (notify_) notify_();
}

size_t ProgressChannel::TakeUpTo(size_t max_count, std::vector<ProgressMessage>* out) {
  size_t taken = 0;
  bool wake_sender = false;
  {
    std::lock_guard lock(mutex_);
    while (taken < max_count && !queue_.empty()) {
      out->push_back(std::move(queue_.front()));
      queue_.pop_front();
      ++taken;
    }
    // Computed under the lock, because the queue may change once it is released.
    wake_sender = taken > 0 && queue_.size() <= resume_level_;
  }
  if (wake_sender) sender_cv_.notify_one();
  return taken;
}

bool ProgressChannel::Finished() const {
  std::lock_guard lock(mutex_);
  return closed_ && queue_.empty();
}

bool ProgressChannel::WaitForActivity(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return reader_cv_.wait_for(lock, timeout, [this] { return !queue_.empty() || closed_; });
}

}  // namespace ktvcat

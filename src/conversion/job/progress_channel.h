// The bounded, ordered channel that carries progress messages from the job's
// thread to the one reader that shows them (the window or the command line).
//
// Capacity 1000 messages. A Send that finds the queue full waits, at most for
// its timeout, until the reader has taken the queue down to 800 messages, then
// puts its message in; a message still without room at the timeout is dropped
// and Send returns false. Close() marks the end of the job: the reader sees it
// only after every message sent before it. Thread-safe for one sender and one
// reader.

#ifndef KTVCAT_CONVERSION_JOB_PROGRESS_CHANNEL_H_
#define KTVCAT_CONVERSION_JOB_PROGRESS_CHANNEL_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ktvcat {

// One progress message: the running row number within the current table
// truncated to 16 bits, and the UTF-8 text that names the row just copied.
struct ProgressMessage {
  uint16_t id = 0;
  std::string text;
};

class ProgressChannel {
 public:
  static constexpr size_t kCapacity = 1000;
  static constexpr size_t kResumeLevel = 800;
  static constexpr std::chrono::milliseconds kProgressTimeout{100};

  // `notify` (may be empty) is called on the sender's thread once for each
  // message put into the queue, and once by Close(); it must not block
  // (the window posts an event to its own thread).
  explicit ProgressChannel(std::function<void()> notify = {}, size_t capacity = kCapacity,
                           size_t resume_level = kResumeLevel);

  // Sender side. Returns false when the message was dropped after `timeout`.
  bool Send(ProgressMessage message, std::chrono::milliseconds timeout = kProgressTimeout);
  // Sender side: the end of the job. Further sends are dropped.
  void Close();

  // Reader side. Moves up to `max_count` queued messages into `*out` (appended,
  // in the order sent) without waiting; returns how many it moved.
  size_t TakeUpTo(size_t max_count, std::vector<ProgressMessage>* out);
  // Reader side: true once Close() has been called and every message sent
  // before it has been taken.
  bool Finished() const;
  // Reader side: waits until a message or the end is there, or `timeout`
  // passes. Returns true when something is there to take or the channel is finished.
  bool WaitForActivity(std::chrono::milliseconds timeout) const;

 private:
  std::function<void()> notify_;
  size_t capacity_;
  size_t resume_level_;
  mutable std::mutex mutex_;
  mutable std::condition_variable reader_cv_;
  std::condition_variable sender_cv_;
  std::deque<ProgressMessage> queue_;
  bool closed_ = false;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_PROGRESS_CHANNEL_H_

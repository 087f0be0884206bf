/*
 * Packs field texts end to end in one string, with their end offsets alongside, and passes whole
 * batches between two threads under one mutex. The producer takes an empty batch, adds a row's
 * fields, ends the row and pushes the batch. The consumer pops it, reads it by row and field, then
 * recycles it.
 */
#include "conversion/job/ready_rows.h"

#include <utility>

namespace ktvcat {

void RowBatch::Clear() {
  bytes_.clear();
  ends_.clear();
  numbers_.clear();
  last = false;
  expected_rows.reset();
  failure = nullptr;
  failed_row = 0;
  failed_column = {};
  failed_after_insert = false;
}

void RowBatch::AddField(std::string_view text) {
  bytes_.append(text);
  ends_.push_back(static_cast<uint32_t>(bytes_.size()));
}

void RowBatch::AddColumnField(Cursor& cursor, int index) {
  cursor.AppendColumnText(index, &bytes_);
  ends_.push_back(static_cast<uint32_t>(bytes_.size()));
}

void RowBatch::ExtendField(std::string_view text) {
  bytes_.append(text);
  // Needs a field already added, since back() on an empty vector is undefined.
  ends_.back() = static_cast<uint32_t>(bytes_.size());
}

void RowBatch::EndRow(double number) { numbers_.push_back(number); }

void RowBatch::DropPartialRow() {
  // Only EndRow adds a number, so the numbers count the finished rows: with 3 fields per row, 2
  // numbers and 8 ends, 6 ends stay and the bytes are cut at the sixth.
  ends_.resize(numbers_.size() * fields_per_row_);
  bytes_.resize(ends_.empty() ? 0 : ends_.back());
}

// The view points into the batch's buffer, so it must not be used after the batch is changed,
// recycled or destroyed.
std::string_view RowBatch::Field(int row, int field) const {
  const size_t index = static_cast<size_t>(row) * fields_per_row_ + field;
  const uint32_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(bytes_).substr(begin, ends_[index] - begin);
}

ReadyRowQueue::ReadyRowQueue(int fields_per_row, size_t capacity)
    : fields_per_row_(fields_per_row), capacity_(capacity) {}

std::unique_ptr<RowBatch> ReadyRowQueue::TakeEmpty() {
  {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      std::unique_ptr<RowBatch> batch = std::move(spare_.back());
      spare_.pop_back();
      return batch;
    }
  }
  return std::make_unique<RowBatch>(fields_per_row_);
}

bool ReadyRowQueue::Push(std::unique_ptr<RowBatch> batch) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return closed_ || ready_.size() < capacity_; });
  if (closed_) return false;
  ready_.push_back(std::move(batch));
  ready_rows_.notify_one();
  return true;
}

std::unique_ptr<RowBatch> ReadyRowQueue::Pop() {
  std::unique_lock lock(mutex_);
  ready_rows_.wait(lock, [&] { return closed_ || !ready_.empty(); });
  if (closed_) return nullptr;
  std::unique_ptr<RowBatch> batch = std::move(ready_.front());
  ready_.pop_front();
  // With capacity 8 the producer is woken at 4 left; with capacity 1 the half rounds to 0, which
  // the pop reaches.
  if (ready_.size() <= capacity_ / 2) room_.notify_one();
  return batch;
}

void ReadyRowQueue::Recycle(std::unique_ptr<RowBatch> batch) {
  batch->Clear();
  std::lock_guard lock(mutex_);
  spare_.push_back(std::move(batch));
}

void ReadyRowQueue::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  room_.notify_all();
  ready_rows_.notify_all();
}

bool ReadyRowQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace ktvcat

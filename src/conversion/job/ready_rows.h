// Rows read, filtered, sorted and rendered on one thread, waiting to be
// inserted on another: batches of texts packed in one buffer, and the bounded
// queue that carries them from the reading thread to the inserting one.
//
// A batch holds whole rows only. Each row is `fields_per_row` texts (the
// values to bind, then the parts of the progress text) and one number (the
// date a song row is flagged by; unused otherwise). The last batch of a table
// says how the reading ended: at the end of the rows, or with a failure that
// is raised where the row loop would have raised it.

#ifndef KTVCAT_CONVERSION_JOB_READY_ROWS_H_
#define KTVCAT_CONVERSION_JOB_READY_ROWS_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/query/cursor.h"

namespace ktvcat {

class RowBatch {
 public:
  explicit RowBatch(int fields_per_row) : fields_per_row_(fields_per_row) {}

  // Empties the batch, keeping its buffers.
  void Clear();

  // Appends one field of the row being written.
  void AddField(std::string_view text);
  // The same, the field's text being what `cursor` renders of its column
  // `index`, written straight into the batch.
  void AddColumnField(Cursor& cursor, int index);
  // Appends text to the last field added.
  void ExtendField(std::string_view text);
  // Ends the row being written: `number` goes with it.
  void EndRow(double number);
  // Drops the fields of the row being written (a row that failed halfway).
  void DropPartialRow();

  int rows() const { return static_cast<int>(numbers_.size()); }
  bool full(int capacity) const { return rows() >= capacity; }
  std::string_view Field(int row, int field) const;
  double Number(int row) const { return numbers_[row]; }

  // How the reading ended, on the last batch of a table. `expected_rows` is
  // set on the first batch, when the select knew its count.
  bool last = false;
  std::optional<int64_t> expected_rows;
  std::exception_ptr failure;        // null when the rows simply ended
  int64_t failed_row = 0;            // 1-based; 0 when the select itself failed
  std::string_view failed_column;    // empty when no column is concerned
  bool failed_after_insert = false;  // the failed row is in the batch and is inserted first

 private:
  int fields_per_row_;
  std::string bytes_;
  std::vector<uint32_t> ends_;  // end offset of each field in bytes_
  std::vector<double> numbers_;
};

// A bounded first-in first-out queue of batches between one producer and one
// consumer, with the spent batches handed back for reuse. Close() wakes both
// sides for good: Push then drops its batch and Pop returns null. A producer
// that found the queue full is woken only once it is down to half, so that
// it refills several batches per wake-up instead of one (each wake-up is a
// system call on the consumer's side).
class ReadyRowQueue {
 public:
  ReadyRowQueue(int fields_per_row, size_t capacity);

  // A batch to fill: a recycled one if there is one, else a new one.
  std::unique_ptr<RowBatch> TakeEmpty();
  // Waits for room and queues `batch`; returns false (dropping it) once closed.
  bool Push(std::unique_ptr<RowBatch> batch);
  // Waits for a batch; null once closed (queued batches are dropped then).
  std::unique_ptr<RowBatch> Pop();
  // Hands a spent batch back for TakeEmpty.
  void Recycle(std::unique_ptr<RowBatch> batch);
  void Close();
  bool closed() const;

 private:
  const int fields_per_row_;
  const size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable room_;        // the producer waits for it
  std::condition_variable ready_rows_;  // the consumer waits for it
  std::deque<std::unique_ptr<RowBatch>> ready_;
  std::vector<std::unique_ptr<RowBatch>> spare_;
  bool closed_ = false;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_READY_ROWS_H_

// The reading half of a table copy, on a thread of its own: runs the select,
// renders every row to the texts the insert binds and to its progress text,
// and queues them (ready_rows.h), while the caller's thread, which owns the
// SQLite connection, takes them one by one. The reading thread may run ahead
// of the inserts by a bounded number of rows; it sorts, filters and renders
// while SQLite writes.
//
// A failure on the reading thread (the select, a row, a column) is raised on
// the caller's thread when the caller reaches that row, with the row and
// column the caller's failure message names, exactly where a single-threaded
// row loop would have raised it.

#ifndef KTVCAT_CONVERSION_JOB_READY_ROW_READER_H_
#define KTVCAT_CONVERSION_JOB_READY_ROW_READER_H_

#include <atomic>
#include <memory>
#include <span>
#include <string_view>
#include <thread>

#include "conversion/job/copy_context.h"
#include "conversion/job/ready_rows.h"
#include "conversion/job/select_source.h"

namespace ktvcat {

// What the reading thread takes from each row of the select.
struct RowLayout {
  // Read by index (0, 1, ...) as texts, in this order; the names are the
  // columns that failure messages name.
  std::span<const std::string_view> text_columns;
  // When not empty: read by name (the index found once) as a date-time after
  // the texts.
  std::string_view date_column;
  // Read by name (the index found once) after the row is inserted, joined by
  // tabs: the row's progress text.
  std::span<const std::string_view> progress_columns;
};

class ReadyRowReader {
 public:
  // Starts the reading thread on `sql`. `source`, `layout` and `cancel` must
  // outlive this object; the select stops early when `cancel` is set.
  ReadyRowReader(SelectSource& source, std::string_view sql, const RowLayout& layout,
                 const std::atomic<bool>* cancel);
  // Stops the reading thread (it is waiting, selecting or rendering) and joins it.
  ~ReadyRowReader();
  ReadyRowReader(const ReadyRowReader&) = delete;
  ReadyRowReader& operator=(const ReadyRowReader&) = delete;

  // Moves to the next row, waiting for it; false after the last one. Tells
  // `context` the row count when the select knows it. When the reading thread
  // failed before this row was whole, sets `position` to the failed row and
  // column and throws that failure.
  bool Next(CopyPosition& position, const CopyContext& context);

  // Text `index` of the current row, as ordered by RowLayout::text_columns.
  std::string_view Text(int index) const { return batch_->Field(row_, index); }
  // Whether the current row is the last of the batch it came in: the texts of
  // the batch's rows stay valid until Next() moves past its last row.
  bool LastOfBatch() const { return row_ + 1 >= batch_->rows(); }
  // The current row's date (0 without a date column) and progress text.
  double Date() const { return batch_->Number(row_); }
  std::string_view ProgressText() const { return batch_->Field(row_, text_count_); }

  // After the current row is inserted: when reading its progress text failed,
  // sets `position` to that column and throws the failure.
  void ThrowIfFailedAfterInsert(CopyPosition& position) const;

 private:
  void Produce();
  bool StopRequested() const;
  [[noreturn]] void ThrowFailure(CopyPosition& position) const;

  SelectSource& source_;
  const std::string_view sql_;
  const RowLayout& layout_;
  const std::atomic<bool>* cancel_;
  const int text_count_;
  std::atomic<bool> stop_{false};
  ReadyRowQueue queue_;
  std::unique_ptr<RowBatch> batch_;  // the consumer's current batch
  int row_ = -1;                     // index of the current row in batch_
  std::thread thread_;               // last: starts once the members above exist
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_READY_ROW_READER_H_

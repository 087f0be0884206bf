#include "conversion/job/ready_row_reader.h"

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/query/cursor.h"

namespace ktvcat {
namespace {

// Rows per batch and batches in flight: enough to keep both threads busy,
// small enough that the reading side runs at most about 2 000 rows ahead.
constexpr int kRowsPerBatch = 256;
constexpr size_t kBatchesInFlight = 8;

}  // namespace

ReadyRowReader::ReadyRowReader(SelectSource& source, std::string_view sql, const RowLayout& layout,
                               const std::atomic<bool>* cancel)
    : source_(source),
      sql_(sql),
      layout_(layout),
      cancel_(cancel),
      text_count_(static_cast<int>(layout.text_columns.size())),
      queue_(text_count_ + 1, kBatchesInFlight),
      thread_([this] { Produce(); }) {}

ReadyRowReader::~ReadyRowReader() {
  stop_.store(true, std::memory_order_relaxed);
  queue_.Close();
  thread_.join();
}

bool ReadyRowReader::StopRequested() const {
  return stop_.load(std::memory_order_relaxed) ||
         (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed));
}

void ReadyRowReader::Produce() {
  std::unique_ptr<RowBatch> batch = queue_.TakeEmpty();
  int64_t row = 0;
  std::string_view column;
  bool inserted = false;  // the row's values are whole; only its progress text is left
  double date = 0;
  std::unique_ptr<Cursor> cursor;
  try {
    cursor = source_.ExecuteCancellable(sql_, [this] { return StopRequested(); });
    // Columns read by name are looked up once; one that is missing is read by
    // name, and fails, at the first row.
    const int date_index =
        layout_.date_column.empty() ? -1 : FindColumn(*cursor, layout_.date_column);
    std::vector<int> progress_index;
    for (std::string_view name : layout_.progress_columns) {
      progress_index.push_back(FindColumn(*cursor, name));
    }
    // The first batch goes at once, so that the count is known before the rows.
    batch->expected_rows = cursor->ExpectedRowCount();
    if (!queue_.Push(std::move(batch))) return;
    batch = queue_.TakeEmpty();
    while (true) {
      ++row;
      if (!cursor->Next()) break;
      for (int j = 0; j < text_count_; ++j) {
        column = layout_.text_columns[j];
        batch->AddColumnField(*cursor, j);
      }
      date = 0;
      if (!layout_.date_column.empty()) {
        column = layout_.date_column;
        date = date_index >= 0 ? cursor->ColumnDateTime(date_index)
                               : cursor->ColumnDateTimeByName(column);
      }
      inserted = true;
      batch->AddField({});
      for (size_t k = 0; k < progress_index.size(); ++k) {
        column = layout_.progress_columns[k];
        if (k > 0) batch->ExtendField("\t");
        batch->ExtendField(progress_index[k] >= 0 ? cursor->ColumnText(progress_index[k])
                                                  : cursor->ColumnTextByName(column));
      }
      inserted = false;
      column = {};
      batch->EndRow(date);
      if (batch->full(kRowsPerBatch)) {
        if (!queue_.Push(std::move(batch))) return;
        batch = queue_.TakeEmpty();
      }
    }
  } catch (...) {
    if (batch == nullptr) batch = std::make_unique<RowBatch>(text_count_ + 1);
    batch->failure = std::current_exception();
    batch->failed_row = row;
    batch->failed_column = column;
    batch->failed_after_insert = inserted;
    if (inserted) {
      batch->EndRow(date);
    } else {
      batch->DropPartialRow();
    }
  }
  cursor.reset();  // frees a sorted select's rows before the next table is read
  batch->last = true;
  queue_.Push(std::move(batch));
}

bool ReadyRowReader::Next(CopyPosition& position, const CopyContext& context) {
  ++row_;
  while (batch_ == nullptr || row_ >= batch_->rows()) {
    if (batch_ != nullptr && batch_->last) {
      if (batch_->failure) ThrowFailure(position);
      row_ = batch_->rows();
      return false;
    }
    if (batch_ != nullptr) queue_.Recycle(std::move(batch_));
    batch_ = queue_.Pop();
    if (batch_ == nullptr) throw std::logic_error("the row queue was closed while in use");
    row_ = 0;
    if (batch_->expected_rows) context.ExpectRows(*batch_->expected_rows);
  }
  return true;
}

void ReadyRowReader::ThrowIfFailedAfterInsert(CopyPosition& position) const {
  if (batch_->last && batch_->failed_after_insert && row_ == batch_->rows() - 1) {
    ThrowFailure(position);
  }
}

void ReadyRowReader::ThrowFailure(CopyPosition& position) const {
  position.row = batch_->failed_row;
  position.column = batch_->failed_column;
  std::rethrow_exception(batch_->failure);
}

}  // namespace ktvcat

#include "conversion/job/source_selects.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "conversion/base/error.h"
#include "conversion/query/cancel_poll.h"
#include "conversion/query/select_statement.h"

namespace ktvcat {
namespace {

// How often a select waiting for the sorting thread asks whether to stop.
constexpr std::chrono::milliseconds kWaitSlice(10);

// The rows that the table of `sql` records, for a display; -1 when that
// cannot be told. Whatever fails here fails the read itself right after,
// with its own message, so it is not raised here.
int64_t RowsToRead(SourceDatabase& database, std::string_view sql) {
  try {
    return database.database().OpenTable(ParseSelectStatement(sql).table.name)->row_count();
  } catch (const ConversionError&) {
    return -1;
  }
}

// Sets the counters' phase back to copying when the read and sort end, however.
struct PhaseBackToCopying {
  ConversionProgress* counters;  // may be null
  ~PhaseBackToCopying() {
    if (counters != nullptr) counters->phase.store(ConversionProgress::kCopying);
  }
};

}  // namespace

SourceSelects::SourceSelects(SourceDatabase& database, std::vector<std::string_view> shared_read,
                             const std::atomic<bool>* cancel, ConversionProgress* counters)
    : database_(database),
      shared_read_(std::move(shared_read)),
      cancel_(cancel),
      counters_(counters),
      orders_(shared_read_.size()) {}

SourceSelects::~SourceSelects() {
  stop_.store(true, std::memory_order_relaxed);
  if (sorter_.joinable()) sorter_.join();
}

std::unique_ptr<Cursor> SourceSelects::ExecuteWithRows(std::string_view sql) {
  return database_.ExecuteWithRows(sql);
}

std::unique_ptr<Cursor> SourceSelects::ExecuteCancellable(std::string_view sql,
                                                          std::function<bool()> cancelled) {
  const auto found = std::find(shared_read_.begin(), shared_read_.end(), sql);
  if (found != shared_read_.end()) {
    const int order = static_cast<int>(found - shared_read_.begin());
    std::unique_lock lock(mutex_);
    WaitForRead(lock, false, cancelled);  // a select of the group on another thread
    if (shared_ == Shared::kUnread) {
      shared_ = Shared::kReading;
      lock.unlock();
      try {
        return ReadForAll(order, cancelled);
      } catch (...) {
        std::lock_guard failed(mutex_);
        shared_ = Shared::kUnusable;
        sorted_.notify_all();
        throw;
      }
    }
    if (shared_ == Shared::kRead && !orders_[order].taken) {
      return TakeSorted(lock, order, cancelled);
    }
  }
  return database_.ExecuteWithRows(sql, std::move(cancelled));
}

std::unique_ptr<Cursor> SourceSelects::ExecuteShared(std::string_view sql,
                                                     const std::function<bool()>& cancelled) {
  const auto found = std::find(shared_read_.begin(), shared_read_.end(), sql);
  if (found == shared_read_.end()) {
    throw ConversionError("this select does not take the shared rows of the song table");
  }
  const int order = static_cast<int>(found - shared_read_.begin());
  std::unique_lock lock(mutex_);
  WaitForRead(lock, true, cancelled);
  if (shared_ != Shared::kRead) {
    throw ConversionError("the shared read of the song table failed");
  }
  if (orders_[order].taken) throw ConversionError("the shared rows of this order were taken");
  return TakeSorted(lock, order, cancelled);
}

void SourceSelects::WaitForRead(std::unique_lock<std::mutex>& lock, bool unread_too,
                                const std::function<bool()>& cancelled) {
  while (shared_ == Shared::kReading || (unread_too && shared_ == Shared::kUnread)) {
    if (cancelled && cancelled()) throw CancelledError();
    sorted_.wait_for(lock, kWaitSlice);
  }
}

std::unique_ptr<Cursor> SourceSelects::ReadForAll(int order,
                                                  const std::function<bool()>& cancelled) {
  // Put the asked statement first: its errors are the ones the read raises.
  std::vector<std::string_view> sqls = shared_read_;
  std::rotate(sqls.begin(), sqls.begin() + order, sqls.begin() + order + 1);
  // With counters, the read counts its rows through its cancel check, which it
  // asks once every kRowsBetweenCancelChecks rows.
  std::function<bool()> reading = cancelled;
  if (counters_ != nullptr) {
    counters_->rows_read.store(0, std::memory_order_relaxed);
    counters_->rows_to_read.store(RowsToRead(database_, sqls[0]), std::memory_order_relaxed);
    counters_->phase.store(ConversionProgress::kReading, std::memory_order_relaxed);
    reading = [counters = counters_, cancelled] {
      counters->rows_read.fetch_add(kRowsBetweenCancelChecks, std::memory_order_relaxed);
      return cancelled && cancelled();
    };
  }
  const PhaseBackToCopying back_to_copying{counters_};
  std::shared_ptr<SortedRows> rows = database_.ReadSortedRows(sqls, reading);
  if (counters_ != nullptr) counters_->phase.store(ConversionProgress::kSorting);
  {
    std::lock_guard lock(mutex_);
    shared_ = Shared::kRead;
    rows_ = rows;
    first_read_ = order;
    orders_[order].taken = true;
    // The other orders are sorted on the sorting thread while the asked one
    // is sorted here: each sort is one merge, so the two take both cores. A
    // select of the group waiting on another thread may go on to wait for
    // its order.
    sorted_.notify_all();
    try {
      sorter_ = std::thread([this, rows, order] {
        for (int group_order = 0; group_order < static_cast<int>(orders_.size()); ++group_order) {
          if (group_order == order) continue;
          std::exception_ptr failure;
          try {
            rows->Sort(RowsOrder(group_order), [this] { return StopSorting(); });
          } catch (...) {
            failure = std::current_exception();
          }
          std::lock_guard done(mutex_);
          orders_[group_order].sorted = true;
          orders_[group_order].failure = failure;
          sorted_.notify_all();
        }
      });
      sorting_thread_ = true;
    } catch (const std::system_error&) {
      sorting_thread_ = false;  // each later select sorts its own order
    }
  }
  rows->Sort(0, cancelled);
  return SortedRows::OpenCursor(std::move(rows), 0);
}

std::unique_ptr<Cursor> SourceSelects::TakeSorted(std::unique_lock<std::mutex>& lock, int order,
                                                  const std::function<bool()>& cancelled) {
  OrderState& state = orders_[order];
  state.taken = true;
  std::shared_ptr<SortedRows> rows = rows_;
  if (std::all_of(orders_.begin(), orders_.end(), [](const OrderState& s) { return s.taken; })) {
    rows_.reset();  // the cursors keep the rows as long as they need them
  }
  const int rows_order = RowsOrder(order);
  if (!sorting_thread_) {
    lock.unlock();
    rows->Sort(rows_order, cancelled);
    return SortedRows::OpenCursor(std::move(rows), rows_order);
  }
  while (!state.sorted) {
    if (cancelled && cancelled()) throw CancelledError();
    sorted_.wait_for(lock, kWaitSlice);
  }
  if (state.failure) std::rethrow_exception(state.failure);
  return SortedRows::OpenCursor(std::move(rows), rows_order);
}

int SourceSelects::RowsOrder(int group_order) const {
  // The rows were read with the first statement asked for moved to the front.
  if (group_order == first_read_) return 0;
  return group_order < first_read_ ? group_order + 1 : group_order;
}

bool SourceSelects::StopSorting() const {
  return stop_.load(std::memory_order_relaxed) ||
         (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed));
}

}  // namespace ktvcat

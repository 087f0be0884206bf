// The job's SelectSource over the Access file, reading the song table once
// for both song tables.
//
// Both song tables hold the same rows of ok_song in different orders, and a
// sorted select must read its whole table before its first row comes out. So
// when the first of a group of such selects runs, the table is read once for
// all of them (query/sorted_rows.h); the order asked for is sorted at once,
// while a sorting thread of this object sorts the others; when a later select
// of the group runs, its cursor comes from those rows, already sorted or
// waited for, and the file is not read again.
// Every other select, and any select run a second time, reads the file as
// usual. Errors are raised by the select they belong to, where it would have
// raised them on its own.
//
// Selects of the group may run on two threads at once: the one that comes
// second waits for the first one's read. ExecuteShared takes only shared rows
// and never reads the file, so that a second writer never reads the file
// while the job's own thread may (libmdb's handles serve one thread).

#ifndef KTVCAT_CONVERSION_JOB_SOURCE_SELECTS_H_
#define KTVCAT_CONVERSION_JOB_SOURCE_SELECTS_H_

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "conversion/job/conversion_progress.h"
#include "conversion/job/select_source.h"
#include "conversion/query/sorted_rows.h"
#include "conversion/query/source_database.h"

namespace ktvcat {

class SourceSelects : public SelectSource {
 public:
  // `shared_read`: select statements that take the same rows of one table in
  // different orders (SelectSameRows); empty for none. `database`, the
  // statements' texts and `cancel` (may be null; set, it stops the sorting
  // thread) must outlive this object.
  // `counters` (may be null) follows the shared read: its phase while the
  // table is read and while the first order is sorted.
  SourceSelects(SourceDatabase& database, std::vector<std::string_view> shared_read,
                const std::atomic<bool>* cancel, ConversionProgress* counters = nullptr);
  // Stops the sorting thread and joins it.
  ~SourceSelects() override;
  SourceSelects(const SourceSelects&) = delete;
  SourceSelects& operator=(const SourceSelects&) = delete;

  // Reads the file, never shared rows.
  std::unique_ptr<Cursor> ExecuteWithRows(std::string_view sql) override;
  // Shares the read as described above when `sql` is one of the group. While
  // it waits for the sorting thread it asks `cancelled` every few
  // milliseconds and stops with CancelledError when it answers true.
  std::unique_ptr<Cursor> ExecuteCancellable(std::string_view sql,
                                             std::function<bool()> cancelled) override;

  // The cursor of `sql`, one of the group, over the shared rows: waits until
  // another select of the group has read them (and the sorting thread has
  // sorted this order), asking `cancelled` every few milliseconds (stops with
  // CancelledError when it answers true). Throws ConversionError, without
  // touching the file, when `sql` is not of the group, its order was taken
  // already, or the shared read failed (that select reports why).
  std::unique_ptr<Cursor> ExecuteShared(std::string_view sql,
                                        const std::function<bool()>& cancelled);

 private:
  enum class Shared { kUnread, kReading, kRead, kUnusable };
  struct OrderState {
    bool taken = false;   // its cursor was handed out
    bool sorted = false;  // the sorting thread is done with it
    std::exception_ptr failure;
  };

  std::unique_ptr<Cursor> ReadForAll(int order, const std::function<bool()>& cancelled);
  // Waits while the shared read is unread (when `unread_too`) or being read.
  void WaitForRead(std::unique_lock<std::mutex>& lock, bool unread_too,
                   const std::function<bool()>& cancelled);
  std::unique_ptr<Cursor> TakeSorted(std::unique_lock<std::mutex>& lock, int order,
                                     const std::function<bool()>& cancelled);
  void SortOthers(std::shared_ptr<SortedRows> rows, int first);
  bool StopSorting() const;
  int RowsOrder(int group_order) const;  // the order's index in rows_

  SourceDatabase& database_;
  const std::vector<std::string_view> shared_read_;
  const std::atomic<bool>* cancel_;
  ConversionProgress* counters_;
  std::atomic<bool> stop_{false};

  std::mutex mutex_;
  std::condition_variable sorted_;
  Shared shared_ = Shared::kUnread;
  std::shared_ptr<SortedRows> rows_;  // until every order is taken
  std::vector<OrderState> orders_;
  int first_read_ = 0;           // the order whose select read the rows
  bool sorting_thread_ = false;  // false when it could not be started
  std::thread sorter_;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_SOURCE_SELECTS_H_

// The rows of a sorted select, read once and kept in memory, in one or more
// orders.
//
// A sorted select must read its whole table before its first row comes out.
// Selects that take the same rows in different orders (the same columns of
// the same table, the same WHERE) can share that read: every row that passes
// the filter is kept once, packed (row_store.h), with one sort key per order
// (order_key.h) kept apart from it. Each order is then sorted on its own,
// once, stably (rows with equal keys keep their storage order), its keys are
// dropped, and it is read through a cursor of its own. Different orders may be
// sorted at the same time on different threads; the rows themselves never
// change after the read.
//
// A large table is read on two threads: the calling one reads, filters and
// packs the rows, a second one builds their sort keys (with its own
// collation). Keys are sorted while they are built, in runs of a few thousand
// rows whose keys are still in the processor's caches, so that sorting an
// order after the read is one merge of those runs. Small tables stay on the
// calling thread.

#ifndef KTVCAT_CONVERSION_QUERY_SORTED_ROWS_H_
#define KTVCAT_CONVERSION_QUERY_SORTED_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "conversion/access/access_database.h"
#include "conversion/query/cancel_poll.h"
#include "conversion/query/collation.h"
#include "conversion/query/cursor.h"
#include "conversion/query/row_store.h"
#include "conversion/query/select_context.h"
#include "conversion/query/select_statement.h"

namespace ktvcat {

// True when `a` and `b` select the same rows and columns of the same table,
// differing at most in ORDER BY: their texts before ORDER BY are the same.
bool SelectSameRows(const SelectStatement& a, const SelectStatement& b);

class SortedRows {
 public:
  // Reads `table` (of `file`) once for `statements`: the first is the select
  // being run, the others must select the same rows (SelectSameRows). Throws
  // what ExecuteSelect would throw for the first statement: its binding
  // errors, unreadable rows, CancelledError when `cancelled` answers true. A
  // later statement whose ORDER BY cannot be bound does not fail the read:
  // its order fails with that error when it is sorted, where its own select
  // would have failed. `collation` is used only during the call.
  static std::shared_ptr<SortedRows> Read(std::span<const SelectStatement> statements,
                                          std::unique_ptr<AccessTable> table,
                                          const Collation& collation, std::string_view file,
                                          const CancelCheck& cancelled);

  SortedRows(const SortedRows&) = delete;
  SortedRows& operator=(const SortedRows&) = delete;

  int order_count() const { return static_cast<int>(orders_.size()); }
  int64_t row_count() const { return row_count_; }

  // Sorts the rows in order `order` (0-based, as the statements were given)
  // and drops that order's keys; an order already sorted is left as it is.
  // Call it before that order's cursor is opened, on one thread per order;
  // different orders may be sorted at the same time on different threads.
  // Throws the order's binding error, or CancelledError when `cancelled`
  // answers true (the order is then left unsorted: it must not be read, but
  // may be sorted again).
  void Sort(int order, const CancelCheck& cancelled);

  // A cursor over the rows in order `order`, which must be sorted. The cursor
  // shares ownership of the rows.
  static std::unique_ptr<Cursor> OpenCursor(std::shared_ptr<const SortedRows> rows, int order);

 private:
  // A record, its sort key for one order (as StoredKey reads it) and the
  // key's first 8 bytes as a big-endian number (zero-padded): the prefix
  // settles most comparisons without touching the keys.
  struct Entry {
    uint64_t prefix;
    const char* key;
    const char* record;
  };
  struct Order {
    SelectContext context;       // of its statement, for the messages of its cursor
    std::exception_ptr failure;  // its ORDER BY could not be bound
    RowArena keys;               // until it is sorted
    // Until the order is sorted: runs of storage order, each sorted on its
    // own, ending at `run_ends`.
    std::vector<Entry> entries;
    std::vector<size_t> run_ends;
    // Once it is sorted: the records in order (the keys and entries are gone).
    std::vector<const char*> records;
    bool sorted = false;
  };
  class OrderCursor;
  class KeyBuilder;

  // The sort order of entries: by key, the prefix first.
  static bool Less(const Entry& a, const Entry& b);
  // The records of `order`'s sorted runs merged into one order; of equal
  // entries, the one of the earlier run comes first.
  static std::vector<const char*> MergeRuns(const Order& order, CancelPoll& poll);

  SortedRows() = default;

  std::vector<ColumnInfo> columns_;  // result columns
  std::vector<Order> orders_;
  int64_t row_count_ = 0;
  RowArena arena_;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_SORTED_ROWS_H_

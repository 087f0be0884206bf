#include "conversion/query/sorted_rows.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "conversion/query/bound_select.h"
#include "conversion/query/order_key.h"
#include "conversion/query/row_cursor.h"

namespace ktvcat {
namespace {

// From this many stored rows on, keys are built on a second thread; below,
// the thread would cost more than it saves.
constexpr int64_t kRowsForTwoThreads = 50'000;
// Records handed from the reading thread to the key-building thread at a time.
constexpr size_t kRecordsPerBatch = 1024;
// Rows per sorted run: small enough that a run's entries and keys (about
// 1 MB for song rows) are still in the caches when it is sorted, large
// enough that a million rows make few runs to merge.
constexpr size_t kRowsPerRun = 16384;

std::string_view TextBeforeOrderBy(const SelectStatement& statement) {
  std::string_view text = std::string_view(statement.text).substr(0, statement.order_by_offset);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

uint64_t KeyPrefix(std::string_view key) {
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; ++i) {
    prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
  }
  return prefix;
}

// One ORDER BY entry of an order: which stored value of a record it sorts by.
struct KeyColumn {
  int value = 0;
  bool descending = false;
};

// Batches of records going from the reading thread to the key-building one,
// in storage order. Unbounded: a batch is a few kilobytes of pointers.
class RecordQueue {
 public:
  void Push(std::vector<const char*> batch) {
    std::lock_guard lock(mutex_);
    batches_.push_back(std::move(batch));
    changed_.notify_one();
  }
  // No more batches will come: the read ended.
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_one();
  }
  // The same, dropping the batches not taken yet: the read failed, and the
  // keys will not be used.
  void Abandon() {
    std::lock_guard lock(mutex_);
    batches_.clear();
    closed_ = true;
    changed_.notify_one();
  }
  // The next batch; nothing once closed and empty.
  std::optional<std::vector<const char*>> Pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || !batches_.empty(); });
    if (batches_.empty()) return std::nullopt;
    std::vector<const char*> batch = std::move(batches_.front());
    batches_.pop_front();
    return batch;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<const char*>> batches_;
  bool closed_ = false;
};

}  // namespace

bool SelectSameRows(const SelectStatement& a, const SelectStatement& b) {
  return TextBeforeOrderBy(a) == TextBeforeOrderBy(b);
}

// Builds the sort keys of every order for records, in storage order.
class SortedRows::KeyBuilder {
 public:
  KeyBuilder(SortedRows& rows, std::vector<ColumnType> stored_types,
             std::vector<std::vector<KeyColumn>> key_columns, const Collation& collation)
      : rows_(rows),
        stored_types_(std::move(stored_types)),
        key_columns_(std::move(key_columns)),
        collation_(collation),
        values_(stored_types_.size()),
        run_keys_(rows.orders_.size()) {}

  void Add(const char* record) {
    const char* at = record;
    for (size_t i = 0; i < values_.size(); ++i) UnpackValue(stored_types_[i], &at, &values_[i]);
    for (size_t order = 0; order < key_columns_.size(); ++order) {
      key_.clear();
      for (const KeyColumn& column : key_columns_[order]) {
        AppendOrderKey(values_[column.value], column.descending, collation_, &key_);
      }
      packed_.clear();
      PackKey(key_, &packed_);
      Order& target = rows_.orders_[order];
      target.entries.push_back({KeyPrefix(key_), run_keys_[order].Add(packed_), record});
    }
    if (++rows_in_run_ == kRowsPerRun) EndRun();
  }

  // Sorts the last run; call it once the last record was added.
  void Finish() {
    if (rows_in_run_ > 0) EndRun();
  }

 private:
  // Sorts the run's entries of every order, then moves their keys out of the
  // run's own arena into the order's, in sorted order: the merge then reads
  // each run's keys front to back instead of all over the order's keys.
  void EndRun() {
    for (size_t index = 0; index < rows_.orders_.size(); ++index) {
      Order& order = rows_.orders_[index];
      const auto start =
          order.entries.begin() +
          static_cast<std::ptrdiff_t>(order.run_ends.empty() ? 0 : order.run_ends.back());
      std::stable_sort(start, order.entries.end(), &SortedRows::Less);
      for (auto entry = start; entry != order.entries.end(); ++entry) {
        const std::string_view key = StoredKey(entry->key);
        const char* const stored = key.data() + key.size();  // the key ends its packed form
        entry->key = order.keys.Add(std::string_view(entry->key, stored - entry->key));
      }
      run_keys_[index].Clear();
      order.run_ends.push_back(order.entries.size());
    }
    rows_in_run_ = 0;
  }

  SortedRows& rows_;
  const std::vector<ColumnType> stored_types_;
  const std::vector<std::vector<KeyColumn>> key_columns_;
  const Collation& collation_;
  std::vector<Value> values_;
  std::string key_;
  std::string packed_;
  std::vector<RowArena> run_keys_;  // per order: the keys of the run being built
  size_t rows_in_run_ = 0;
};

// Yields the rows of one sorted order.
class SortedRows::OrderCursor : public RowCursor {
 public:
  OrderCursor(std::shared_ptr<const SortedRows> rows, int order)
      : RowCursor(rows->columns_, rows->orders_[order].context),
        rows_(std::move(rows)),
        records_(rows_->orders_[order].records),
        row_(rows_->columns_.size()) {}

  bool Next() override {
    SetRow({});
    if (next_ >= records_.size()) return false;
    const char* at = records_[next_++];
    for (size_t i = 0; i < row_.size(); ++i) UnpackValue(columns()[i].type, &at, &row_[i]);
    SetRow(row_);
    // Sorted order visits the arena at random: start loading the next record
    // now, so that it is in the cache when the caller has used this one.
    if (next_ < records_.size()) {
      const char* upcoming = records_[next_];
      for (int line = 0; line < kPrefetchLines; ++line) __builtin_prefetch(upcoming + 64 * line);
    }
    return true;
  }

  int64_t ExpectedRowCount() const override { return static_cast<int64_t>(records_.size()); }

 private:
  static constexpr int kPrefetchLines = 4;  // cache lines; a song record takes 2 to 4

  std::shared_ptr<const SortedRows> rows_;
  const std::vector<const char*>& records_;
  size_t next_ = 0;
  std::vector<Value> row_;
};

std::shared_ptr<SortedRows> SortedRows::Read(std::span<const SelectStatement> statements,
                                             std::unique_ptr<AccessTable> table,
                                             const Collation& collation, std::string_view file,
                                             const CancelCheck& cancelled) {
  BoundSelect bound = BindSelect(statements.front(), *table, collation, file);
  std::shared_ptr<SortedRows> rows(new SortedRows());
  rows->columns_ = bound.output;
  rows->orders_.resize(statements.size());
  std::vector<std::vector<SortColumn>> sorts(statements.size());
  sorts[0] = bound.sort;
  rows->orders_[0].context = bound.context;
  for (size_t i = 1; i < statements.size(); ++i) {
    Order& order = rows->orders_[i];
    order.context = bound.context;
    order.context.statement = statements[i].text;
    try {
      sorts[i] = BindOrderBy(statements[i], *table, &bound);
    } catch (const ConversionError&) {
      order.failure = std::current_exception();
    }
  }

  // A record holds the result columns, then the sort columns that are not
  // among them.
  std::vector<int> stored_slots = bound.output_slots;
  std::vector<std::vector<KeyColumn>> key_columns(statements.size());
  for (size_t i = 0; i < sorts.size(); ++i) {
    for (const SortColumn& column : sorts[i]) {
      auto found = std::find(stored_slots.begin(), stored_slots.end(), column.slot);
      if (found == stored_slots.end()) found = stored_slots.insert(stored_slots.end(), column.slot);
      key_columns[i].push_back({static_cast<int>(found - stored_slots.begin()), column.descending});
    }
  }
  std::vector<ColumnType> stored_types;
  for (int slot : stored_slots) stored_types.push_back(table->columns()[bound.wanted[slot]].type);

  CancelPoll read_poll(cancelled, kRowsBetweenCancelChecks);
  read_poll.ThrowIfCancelled();
  // At most every stored row passes; growing the vectors would copy them.
  const int64_t most_rows = std::max<int64_t>(table->row_count(), 0);
  for (Order& order : rows->orders_) order.entries.reserve(most_rows);

  // Keys are built here, or on a thread of their own with a collation of
  // their own (the filter may use this one meanwhile).
  std::optional<Collation> key_collation;
  std::optional<KeyBuilder> keys;
  RecordQueue queue;
  std::exception_ptr key_failure;
  std::jthread key_thread;  // joined before anything it uses is destroyed
  if (most_rows >= kRowsForTwoThreads) {
    key_collation.emplace(collation.sort_order());
    keys.emplace(*rows, stored_types, key_columns, *key_collation);
    try {
      key_thread = std::jthread([&] {
        try {
          while (std::optional<std::vector<const char*>> batch = queue.Pop()) {
            for (const char* record : *batch) keys->Add(record);
          }
          keys->Finish();
        } catch (...) {
          key_failure = std::current_exception();
          while (queue.Pop()) {
          }
        }
      });
    } catch (const std::system_error&) {
      keys.emplace(*rows, stored_types, key_columns, collation);  // on this thread after all
    }
  } else {
    keys.emplace(*rows, stored_types, key_columns, collation);
  }
  // When the read fails, the key thread stops at its next batch.
  struct StopKeysOnFailure {
    RecordQueue& queue;
    std::jthread& thread;
    ~StopKeysOnFailure() {
      if (!thread.joinable()) return;
      queue.Abandon();
      thread.join();
    }
  } stop_keys_on_failure{queue, key_thread};

  std::vector<Value> values;
  std::string record;
  std::vector<const char*> batch;
  int64_t kept = 0;
  while (table->ReadRow(bound.wanted, &values)) {
    read_poll.Tick();
    if (!bound.filter.Passes(values)) continue;
    record.clear();
    for (int slot : stored_slots) PackValue(values[slot], &record);
    const char* added = rows->arena_.Add(record);
    ++kept;
    if (!key_thread.joinable()) {
      keys->Add(added);
      continue;
    }
    batch.push_back(added);
    if (batch.size() == kRecordsPerBatch) {
      queue.Push(std::move(batch));
      batch = {};
      batch.reserve(kRecordsPerBatch);
    }
  }
  if (key_thread.joinable()) {
    if (!batch.empty()) queue.Push(std::move(batch));
    queue.Close();
    key_thread.join();
    if (key_failure) std::rethrow_exception(key_failure);
  } else {
    keys->Finish();
  }
  rows->row_count_ = kept;
  return rows;
}

bool SortedRows::Less(const Entry& a, const Entry& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  return StoredKey(a.key) < StoredKey(b.key);
}

std::vector<const char*> SortedRows::MergeRuns(const Order& order, CancelPoll& poll) {
  // A tournament over the runs' first entries: the leaves are the runs, each
  // inner node holds the run whose entry comes first below it. Taking an
  // entry replays only the matches on its run's path, one per level. Runs
  // are numbered left to right, so a tie goes to the left, earlier run.
  const std::vector<Entry>& entries = order.entries;
  const size_t runs = order.run_ends.size();
  std::vector<size_t> next(runs);
  for (size_t run = 1; run < runs; ++run) next[run] = order.run_ends[run - 1];
  size_t leaves = 1;
  while (leaves < runs) leaves *= 2;
  constexpr int kSpent = -1;
  std::vector<int> winner(2 * leaves, kSpent);
  for (size_t run = 0; run < runs; ++run) {
    if (next[run] < order.run_ends[run]) winner[leaves + run] = static_cast<int>(run);
  }
  const auto match = [&](int left, int right) {
    if (left == kSpent) return right;
    if (right == kSpent) return left;
    poll.Tick();
    return Less(entries[next[right]], entries[next[left]]) ? right : left;
  };
  for (size_t node = leaves - 1; node >= 1; --node) {
    winner[node] = match(winner[2 * node], winner[2 * node + 1]);
  }
  std::vector<const char*> merged;
  merged.reserve(entries.size());
  while (winner[1] != kSpent) {
    const auto run = static_cast<size_t>(winner[1]);
    merged.push_back(entries[next[run]++].record);
    if (next[run] == order.run_ends[run]) {
      winner[leaves + run] = kSpent;
    } else {
      __builtin_prefetch(entries[next[run]].key);  // compared on the way up when prefixes tie
    }
    for (size_t node = (leaves + run) / 2; node >= 1; node /= 2) {
      winner[node] = match(winner[2 * node], winner[2 * node + 1]);
    }
  }
  return merged;
}

void SortedRows::Sort(int order, const CancelCheck& cancelled) {
  Order& sorted = orders_[order];
  if (sorted.failure) std::rethrow_exception(sorted.failure);
  if (sorted.sorted) return;
  CancelPoll poll(cancelled, kComparisonsBetweenCancelChecks);
  poll.ThrowIfCancelled();
  // A cancel thrown from a comparison leaves the runs as they were.
  std::vector<const char*> records = MergeRuns(sorted, poll);
  // The order is settled: only its records are needed from now on.
  sorted.records = std::move(records);
  sorted.entries = std::vector<Entry>();
  sorted.run_ends.clear();
  sorted.keys = RowArena();
  sorted.sorted = true;
}

std::unique_ptr<Cursor> SortedRows::OpenCursor(std::shared_ptr<const SortedRows> rows, int order) {
  return std::make_unique<OrderCursor>(std::move(rows), order);
}

}  // namespace ktvcat

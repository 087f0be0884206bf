#include "conversion/query/execute_select.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "conversion/base/ascii.h"
#include "conversion/base/error.h"
#include "conversion/query/order_key.h"
#include "conversion/query/row_cursor.h"
#include "conversion/query/row_filter.h"
#include "conversion/query/row_store.h"

namespace ktvcat {
namespace {

// Asks the cancel check once every `interval` calls of Tick; throws
// CancelledError when it answers true.
class CancelPoll {
 public:
  CancelPoll(CancelCheck cancelled, uint32_t interval)
      : cancelled_(std::move(cancelled)), interval_(interval) {}

  void Tick() {
    if (++count_ < interval_) return;
    count_ = 0;
    ThrowIfCancelled();
  }
  void ThrowIfCancelled() const {
    if (cancelled_ && cancelled_()) throw CancelledError();
  }

 private:
  CancelCheck cancelled_;
  uint32_t interval_;
  uint32_t count_ = 0;
};

constexpr uint32_t kRowsBetweenCancelChecks = 4096;
constexpr uint32_t kComparisonsBetweenCancelChecks = 1 << 16;

struct SortColumn {
  int slot = 0;
  bool descending = false;
};

// The statement resolved against the table: which columns to read, where the
// result columns and sort columns are among them, and the filter.
struct BoundSelect {
  SelectContext context;
  std::vector<int> wanted;         // table column indexes, in read order (slots)
  std::vector<ColumnInfo> output;  // result columns
  std::vector<int> output_slots;   // slot of each result column
  std::vector<SortColumn> sort;
  RowFilter filter;
};

class Binder {
 public:
  Binder(const SelectStatement& statement, const AccessTable& table, std::string_view file)
      : statement_(statement), columns_(table.columns()) {
    bound_.context.file = std::string(file);
    bound_.context.table = table.name();
    bound_.context.statement = statement.text;
  }

  BoundSelect Bind(const Collation& collation) {
    if (statement_.all_columns) {
      for (int i = 0; i < static_cast<int>(columns_.size()); ++i) AddOutput(i);
    } else {
      for (const NameRef& column : statement_.columns) {
        AddOutput(Find(column.name, column.offset));
      }
    }
    bound_.filter = RowFilter(
        statement_.where,
        [this](const std::string& name, size_t offset) {
          const int index = Find(name, offset);
          return BoundColumn{SlotOf(index), columns_[index].type};
        },
        collation, bound_.context);
    for (const OrderKey& key : statement_.order_by) {
      const int index = Find(key.column.name, key.column.offset);
      if (!IsSortable(columns_[index].type)) {
        const std::string problem = "Can't sort on Memo or OLE Object. Column \"" +
                                    columns_[index].name + "\" (" +
                                    std::string(ColumnTypeName(columns_[index].type)) + ") of " +
                                    bound_.context.TableAndFile();
        throw StatementError(
            problem + ", " + DescribeStatementPosition(statement_.text, key.column.offset), problem,
            statement_.text, key.column.offset);
      }
      bound_.sort.push_back({SlotOf(index), key.descending});
    }
    return std::move(bound_);
  }

 private:
  int Find(const std::string& name, size_t offset) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (EqualsIgnoringAsciiCase(columns_[i].name, name)) return static_cast<int>(i);
    }
    const std::string problem = "No column \"" + name + "\" in " + bound_.context.TableAndFile();
    throw StatementError(problem + ", " + DescribeStatementPosition(statement_.text, offset),
                         problem, statement_.text, offset, ErrorKind::kMissingTableOrColumn);
  }

  int SlotOf(int index) {
    const auto found = std::find(bound_.wanted.begin(), bound_.wanted.end(), index);
    if (found != bound_.wanted.end()) return static_cast<int>(found - bound_.wanted.begin());
    bound_.wanted.push_back(index);
    return static_cast<int>(bound_.wanted.size() - 1);
  }

  void AddOutput(int index) {
    bound_.output.push_back(columns_[index]);
    bound_.output_slots.push_back(SlotOf(index));
  }

  const SelectStatement& statement_;
  const std::vector<ColumnInfo>& columns_;
  BoundSelect bound_;
};

// Reads, filters and yields rows one at a time.
class StreamingCursor : public RowCursor {
 public:
  StreamingCursor(BoundSelect bound, std::unique_ptr<AccessTable> table, CancelCheck cancelled)
      : RowCursor(bound.output, bound.context),
        bound_(std::move(bound)),
        table_(std::move(table)),
        poll_(std::move(cancelled), kRowsBetweenCancelChecks),
        row_(bound_.output_slots.size()) {}

  bool Next() override {
    SetRow({});
    while (!done_ && table_->ReadRow(bound_.wanted, &values_)) {
      poll_.Tick();
      ++position_;
      if (!bound_.filter.Passes(values_)) continue;
      for (size_t i = 0; i < row_.size(); ++i) row_[i] = values_[bound_.output_slots[i]];
      SetRow(row_);
      return true;
    }
    done_ = true;
    return false;
  }

  int64_t ExpectedRowCount() const override {
    return bound_.filter.empty() ? table_->row_count() : -1;
  }

  int64_t StoragePosition() const override { return position_; }

 private:
  BoundSelect bound_;
  int64_t position_ = 0;  // rows read so far, in storage order
  std::unique_ptr<AccessTable> table_;
  CancelPoll poll_;
  std::vector<Value> values_;
  std::vector<Value> row_;
  bool done_ = false;
};

// Reads every row at construction, keeps the passing ones packed with their
// sort keys, sorts them once and yields them in order.
class SortedCursor : public RowCursor {
 public:
  SortedCursor(BoundSelect bound, std::unique_ptr<AccessTable> table, const Collation& collation,
               const CancelCheck& cancelled)
      : RowCursor(bound.output, bound.context), row_(bound.output.size()) {
    CancelPoll read_poll(cancelled, kRowsBetweenCancelChecks);
    read_poll.ThrowIfCancelled();
    std::vector<Value> values;
    std::string key;
    std::string record;
    while (table->ReadRow(bound.wanted, &values)) {
      read_poll.Tick();
      if (!bound.filter.Passes(values)) continue;
      key.clear();
      for (const SortColumn& column : bound.sort) {
        AppendOrderKey(values[column.slot], column.descending, collation, &key);
      }
      for (size_t i = 0; i < row_.size(); ++i) row_[i] = values[bound.output_slots[i]];
      record.clear();
      PackRecord(key, row_, &record);
      records_.push_back({KeyPrefix(key), arena_.Add(record)});
    }
    // The prefix settles most comparisons without touching the records. A
    // cancel thrown from the comparison leaves the entries in some order, and
    // they are dropped with the half-built cursor.
    CancelPoll sort_poll(cancelled, kComparisonsBetweenCancelChecks);
    std::stable_sort(records_.begin(), records_.end(), [&](const Entry& a, const Entry& b) {
      sort_poll.Tick();
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      return RecordKey(a.record) < RecordKey(b.record);
    });
  }

  bool Next() override {
    SetRow({});
    if (next_ >= records_.size()) return false;
    const char* at = RecordValues(records_[next_++].record);
    for (size_t i = 0; i < row_.size(); ++i) UnpackValue(columns()[i].type, &at, &row_[i]);
    SetRow(row_);
    // Sorted order visits the arena at random: start loading the next record
    // now, so that it is in the cache when the caller has used this one.
    if (next_ < records_.size()) {
      const char* upcoming = records_[next_].record;
      for (int line = 0; line < kPrefetchLines; ++line) __builtin_prefetch(upcoming + 64 * line);
    }
    return true;
  }

  int64_t ExpectedRowCount() const override { return static_cast<int64_t>(records_.size()); }

 private:
  static constexpr int kPrefetchLines = 4;  // cache lines; a song record takes 2 to 4

  RowArena arena_;
  // A record and the first 8 bytes of its key as a big-endian number (zero-padded).
  struct Entry {
    uint64_t prefix;
    const char* record;
  };

  static uint64_t KeyPrefix(std::string_view key) {
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i) {
      prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
    }
    return prefix;
  }

  std::vector<Entry> records_;
  size_t next_ = 0;
  std::vector<Value> row_;
};

}  // namespace

std::unique_ptr<Cursor> ExecuteSelect(const SelectStatement& statement,
                                      std::unique_ptr<AccessTable> table,
                                      const Collation& collation, std::string_view file,
                                      CancelCheck cancelled) {
  BoundSelect bound = Binder(statement, *table, file).Bind(collation);
  if (bound.sort.empty()) {
    return std::make_unique<StreamingCursor>(std::move(bound), std::move(table),
                                             std::move(cancelled));
  }
  return std::make_unique<SortedCursor>(std::move(bound), std::move(table), collation, cancelled);
}

}  // namespace ktvcat

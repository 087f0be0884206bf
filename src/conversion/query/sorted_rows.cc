#include "conversion/query/sorted_rows.h"

#include <algorithm>
#include <string>
#include <utility>

#include "conversion/query/bound_select.h"
#include "conversion/query/order_key.h"
#include "conversion/query/row_cursor.h"

namespace ktvcat {
namespace {

std::string_view TextBeforeOrderBy(const SelectStatement& statement) {
  std::string_view text = std::string_view(statement.text).substr(0, statement.order_by_offset);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

bool SelectSameRows(const SelectStatement& a, const SelectStatement& b) {
  return TextBeforeOrderBy(a) == TextBeforeOrderBy(b);
}

// Yields the rows of one sorted order.
class SortedRows::OrderCursor : public RowCursor {
 public:
  OrderCursor(std::shared_ptr<const SortedRows> rows, int order)
      : RowCursor(rows->columns_, rows->orders_[order].context),
        rows_(std::move(rows)),
        entries_(rows_->orders_[order].entries),
        key_count_(rows_->order_count()),
        row_(rows_->columns_.size()) {}

  bool Next() override {
    SetRow({});
    if (next_ >= entries_.size()) return false;
    const char* at = RecordValues(entries_[next_++].record, key_count_);
    for (size_t i = 0; i < row_.size(); ++i) UnpackValue(columns()[i].type, &at, &row_[i]);
    SetRow(row_);
    // Sorted order visits the arena at random: start loading the next record
    // now, so that it is in the cache when the caller has used this one.
    if (next_ < entries_.size()) {
      const char* upcoming = entries_[next_].record;
      for (int line = 0; line < kPrefetchLines; ++line) __builtin_prefetch(upcoming + 64 * line);
    }
    return true;
  }

  int64_t ExpectedRowCount() const override { return static_cast<int64_t>(entries_.size()); }

 private:
  static constexpr int kPrefetchLines = 4;  // cache lines; a song record takes 2 to 4

  std::shared_ptr<const SortedRows> rows_;
  const std::vector<Entry>& entries_;
  const int key_count_;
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

  CancelPoll read_poll(cancelled, kRowsBetweenCancelChecks);
  read_poll.ThrowIfCancelled();
  // At most every stored row passes; growing the vectors would copy them.
  for (Order& order : rows->orders_)
    order.entries.reserve(std::max<int64_t>(table->row_count(), 0));
  std::vector<Value> values;
  std::vector<Value> output(bound.output_slots.size());
  std::vector<std::string> keys(statements.size());
  std::string record;
  while (table->ReadRow(bound.wanted, &values)) {
    read_poll.Tick();
    if (!bound.filter.Passes(values)) continue;
    for (size_t i = 0; i < keys.size(); ++i) {
      keys[i].clear();
      for (const SortColumn& column : sorts[i]) {
        AppendOrderKey(values[column.slot], column.descending, collation, &keys[i]);
      }
    }
    for (size_t i = 0; i < output.size(); ++i) output[i] = values[bound.output_slots[i]];
    record.clear();
    PackRecord(keys, output, &record);
    const char* stored = rows->arena_.Add(record);
    for (size_t i = 0; i < keys.size(); ++i) {
      rows->orders_[i].entries.push_back({KeyPrefix(keys[i]), stored});
    }
  }
  rows->row_count_ = static_cast<int64_t>(rows->orders_[0].entries.size());
  return rows;
}

void SortedRows::Sort(int order, const CancelCheck& cancelled) {
  Order& sorted = orders_[order];
  if (sorted.failure) std::rethrow_exception(sorted.failure);
  // A cancel thrown from the comparison leaves the entries in some order.
  CancelPoll poll(cancelled, kComparisonsBetweenCancelChecks);
  poll.ThrowIfCancelled();
  std::stable_sort(sorted.entries.begin(), sorted.entries.end(),
                   [&](const Entry& a, const Entry& b) {
                     poll.Tick();
                     if (a.prefix != b.prefix) return a.prefix < b.prefix;
                     return RecordKey(a.record, order) < RecordKey(b.record, order);
                   });
}

std::unique_ptr<Cursor> SortedRows::OpenCursor(std::shared_ptr<const SortedRows> rows, int order) {
  return std::make_unique<OrderCursor>(std::move(rows), order);
}

uint64_t SortedRows::KeyPrefix(std::string_view key) {
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; ++i) {
    prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
  }
  return prefix;
}

}  // namespace ktvcat

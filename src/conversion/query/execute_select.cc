/*
 * Runs a select in one of two ways, chosen by whether it has an ORDER BY. Without one, a
 * StreamingCursor owns the table and pulls, filters and projects a row on each Next. With one, all
 * reading and sorting is done before ExecuteSelect returns, and the cursor walks the finished
 * rows.
 */
#include "conversion/query/execute_select.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "conversion/query/bound_select.h"
#include "conversion/query/row_cursor.h"
#include "conversion/query/sorted_rows.h"

namespace ktvcat {
namespace {

// Reads, filters and yields rows one at a time.
class StreamingCursor : public RowCursor {
 public:
  // The base class copies from `bound` before it is moved into bound_; row_ is sized from bound_,
  // which is declared earlier and so already filled.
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
      // Counted before the filter, so if the first two rows fail and the third passes, the
      // position is 3.
      ++position_;
      if (!bound_.filter.Passes(values_)) continue;
      // The filter needs values in read order; the result may use fewer of them, in another order
      // or repeated.
      for (size_t i = 0; i < row_.size(); ++i) row_[i] = values_[bound_.output_slots[i]];
      SetRow(row_);
      return true;
    }
    // Keeps later calls from reading the table again once it has ended.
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

}  // namespace

std::unique_ptr<Cursor> ExecuteSelect(const SelectStatement& statement,
                                      std::unique_ptr<AccessTable> table,
                                      const Collation& collation, std::string_view file,
                                      CancelCheck cancelled) {
  if (statement.order_by.empty()) {
    return std::make_unique<StreamingCursor>(BindSelect(statement, *table, collation, file),
                                             std::move(table), std::move(cancelled));
  }
  std::shared_ptr<SortedRows> rows =
      SortedRows::Read(std::span(&statement, 1), std::move(table), collation, file, cancelled);
  rows->Sort(0, cancelled);
  return SortedRows::OpenCursor(std::move(rows), 0);
}

}  // namespace ktvcat

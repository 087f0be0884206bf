/*
 * Turns the column names of a parsed SELECT into positions, checking them against the table's
 * columns. Each column the statement uses gets a slot, its place in `wanted`; the output, the
 * filter and the sort refer to slots, so a column used in several places is listed once. Selected
 * columns are bound first, then the filter, then ORDER BY. An unknown name or an unsortable sort
 * column ends the binding with a StatementError that carries its offset in the statement.
 */
#include "conversion/query/bound_select.h"

#include <algorithm>
#include <string>
#include <utility>

#include "conversion/base/ascii.h"
#include "conversion/base/error.h"
#include "conversion/query/order_key.h"

namespace ktvcat {
namespace {

// Keeps references to the statement, the table's columns and the result, so all three must outlive
// it.
class Binder {
 public:
  Binder(const SelectStatement& statement, const AccessTable& table, BoundSelect* bound)
      : statement_(statement), columns_(table.columns()), bound_(*bound) {}

  void BindColumnsAndFilter(const Collation& collation) {
    if (statement_.all_columns) {
      for (int i = 0; i < static_cast<int>(columns_.size()); ++i) AddOutput(i);
    } else {
      for (const NameRef& column : statement_.columns) {
        AddOutput(Find(column.name, column.offset));
      }
    }
    // A column named only in the filter gets a slot too, without becoming an output column.
    bound_.filter = RowFilter(
        statement_.where,
        [this](const std::string& name, size_t offset) {
          const int index = Find(name, offset);
          return BoundColumn{SlotOf(index), columns_[index].type};
        },
        collation, bound_.context);
  }

  std::vector<SortColumn> BindOrderBy() {
    std::vector<SortColumn> sort;
    for (const OrderKey& key : statement_.order_by) {
      const int index = Find(key.column.name, key.column.offset);
      if (!IsSortable(columns_[index].type)) {
        const std::string problem = "Can't sort on Memo or OLE Object. Column \"" +
                                    columns_[index].name + "\" (" +
                                    std::string(ColumnTypeName(columns_[index].type)) + ") of " +
                                    bound_.context.TableAndFile();
        throw StatementError(
            problem + ", " + DescribeStatementPosition(statement_.text, key.column.offset), problem,
            statement_.text, key.column.offset, ErrorKind::kUnusableColumnType);
      }
      sort.push_back({SlotOf(index), key.descending});
    }
    return sort;
  }

 private:
  // Case is ignored for ASCII letters only, and the first match wins. `offset` serves just the
  // error message.
  int Find(const std::string& name, size_t offset) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (EqualsIgnoringAsciiCase(columns_[i].name, name)) return static_cast<int>(i);
    }
    const std::string problem = "No column \"" + name + "\" in " + bound_.context.TableAndFile();
    throw StatementError(problem + ", " + DescribeStatementPosition(statement_.text, offset),
                         problem, statement_.text, offset, ErrorKind::kMissingTableOrColumn);
  }

  // Slots are only ever appended, so those handed out earlier stay valid. With columns a, b, c,
  // "SELECT b, a ... ORDER BY c" gives `wanted` = {1, 0, 2}, output slots 0 and 1, and sort slot
  // 2.
  int SlotOf(int index) {
    const auto found = std::find(bound_.wanted.begin(), bound_.wanted.end(), index);
    if (found != bound_.wanted.end()) return static_cast<int>(found - bound_.wanted.begin());
    bound_.wanted.push_back(index);
    return static_cast<int>(bound_.wanted.size() - 1);
  }

  // A column selected twice is output twice, both times from the same slot.
  void AddOutput(int index) {
    bound_.output.push_back(columns_[index]);
    bound_.output_slots.push_back(SlotOf(index));
  }

  const SelectStatement& statement_;
  const std::vector<ColumnInfo>& columns_;
  BoundSelect& bound_;
};

}  // namespace

BoundSelect BindSelect(const SelectStatement& statement, const AccessTable& table,
                       const Collation& collation, std::string_view file) {
  BoundSelect bound;
  // The context is filled before binding, because the error messages and the filter use it.
  bound.context.file = std::string(file);
  bound.context.table = table.name();
  bound.context.statement = statement.text;
  Binder binder(statement, table, &bound);
  binder.BindColumnsAndFilter(collation);
  bound.sort = binder.BindOrderBy();
  return bound;
}

// Expects `bound` to have its context set already. It may add slots to `wanted`, and returns the
// sort without storing it in `bound`.
std::vector<SortColumn> BindOrderBy(const SelectStatement& statement, const AccessTable& table,
                                    BoundSelect* bound) {
  return Binder(statement, table, bound).BindOrderBy();
}

}  // namespace ktvcat

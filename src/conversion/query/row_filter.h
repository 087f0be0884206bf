// A WHERE condition bound to the columns of one table, evaluated row by row
// with Jet's semantics:
// - three-valued logic: a comparison with NULL is unknown (not true), NOT
//   unknown is unknown, unknown AND false is false, unknown OR true is true;
//   a row passes only when the whole condition is true;
// - numbers compare by value (Yes/No as -1 and 0, so a Yes/No column never
//   equals 1; dates by their OLE date; True is -1 and False 0); text compares
//   with text by the database's collation (so 'abc' = 'ABC');
// - text against a number, or binary data against anything, is refused when
//   the filter is bound, with Jet's own message "Data type mismatch in
//   criteria expression.";
// - a number or Yes/No column used alone as a condition is true when it is
//   not 0.

#ifndef KTVCAT_CONVERSION_QUERY_ROW_FILTER_H_
#define KTVCAT_CONVERSION_QUERY_ROW_FILTER_H_

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "conversion/access/value.h"
#include "conversion/query/collation.h"
#include "conversion/query/select_context.h"
#include "conversion/query/select_statement.h"
#include "conversion/query/value_class.h"

namespace ktvcat {

// A column of the condition resolved to the index of its value in the rows
// that the filter will see.
struct BoundColumn {
  int slot = 0;
  ColumnType type = ColumnType::kUnsupported;
};

class RowFilter {
 public:
  // Resolves a column name written at a byte offset of the statement, or
  // throws ConversionError naming it.
  using Resolver = std::function<BoundColumn(const std::string& name, size_t offset)>;

  // A filter that lets every row pass.
  RowFilter() = default;

  // Binds `condition` (which may be empty). Throws ConversionError for
  // mismatched types ("Data type mismatch in criteria expression.", then the
  // table, the file and the place in the statement) and for unknown columns
  // (through `resolve`). `collation` must outlive the filter.
  RowFilter(const Condition& condition, const Resolver& resolve, const Collation& collation,
            const SelectContext& context);

  bool empty() const { return root_ < 0; }

  // True when the row whose values are `row` (indexed by slot) passes.
  bool Passes(std::span<const Value> row) const;

 private:
  struct Node {
    ConditionNode::Kind kind = ConditionNode::Kind::kNumber;
    ConditionNode::Op op = ConditionNode::Op::kEqual;
    ValueClass value_class = ValueClass::kNumber;
    int slot = -1;                                      // kColumn
    ColumnType column_type = ColumnType::kUnsupported;  // kColumn
    long double number = 0;                             // kNumber, kBoolean
    std::string literal_key;                            // kText: the literal's sort key
    bool negated = false;                               // kIsNull
    int left = -1;
    int right = -1;
  };

  // The value of an operand: NULL, a number, or text (as its sort key).
  struct Operand {
    enum class Kind { kNull, kNumber, kText } kind = Kind::kNull;
    long double number = 0;
    const std::string* key = nullptr;
  };

  int Bind(const Condition& condition, int index, const Resolver& resolve,
           const SelectContext& context);
  void RequireCondition(const Condition& condition, int index, int bound,
                        const SelectContext& context) const;
  enum class Truth { kFalse, kTrue, kUnknown };

  Operand Evaluate(int index, std::span<const Value> row, std::string* scratch) const;
  Truth TruthOf(int index, std::span<const Value> row) const;

  std::vector<Node> nodes_;
  int root_ = -1;
  const Collation* collation_ = nullptr;
  mutable std::string left_key_;
  mutable std::string right_key_;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_ROW_FILTER_H_

/*
 * Turns a parsed condition tree into a flat vector of typed nodes, then evaluates that vector
 * against each row. Type errors surface while Bind builds the nodes, so evaluation relies on
 * operands of matching classes and does no checks of its own. Evaluate yields values and TruthOf
 * yields three-valued truth; they call each other, each handing on the node kinds it does not
 * handle itself. Text is compared as sort keys, which literals get once at binding and columns get
 * for each row.
 */
#include "conversion/query/row_filter.h"

#include "conversion/base/error.h"

namespace ktvcat {
namespace {

constexpr char kMismatch[] = "Data type mismatch in criteria expression.";

std::string_view ClassName(ValueClass value_class) {
  switch (value_class) {
    case ValueClass::kNumber:
      return "a number";
    case ValueClass::kText:
      return "text";
    case ValueClass::kOther:
      return "binary data";
  }
  return "a value";
}

// How an operand reads in a message: the column with its type, or the literal.
std::string DescribeOperand(const ConditionNode& node, ValueClass value_class,
                            ColumnType column_type) {
  switch (node.kind) {
    case ConditionNode::Kind::kColumn:
      return "column \"" + node.text + "\" (" + std::string(ColumnTypeName(column_type)) + ")";
    case ConditionNode::Kind::kNumber:
      return "the number " + node.text;
    case ConditionNode::Kind::kText:
      return "the text '" + node.text + "'";
    case ConditionNode::Kind::kBoolean:
      return node.text;
    case ConditionNode::Kind::kDate:
      return "the date " + node.text;
    // Comparisons and logical nodes have no text of their own to quote, so they are named by
    // class, as in "a number compared with the text 'x'".
    default:
      return std::string(ClassName(value_class));
  }
}

[[noreturn]] void FailMismatch(const SelectContext& context, size_t offset,
                               const std::string& detail) {
  const std::string problem =
      std::string(kMismatch) + " In " + context.TableAndFile() + ": " + detail;
  // The error carries the problem twice: in the full message with its position in the statement,
  // and alone beside the statement and offset.
  throw StatementError(problem + " " + DescribeStatementPosition(context.statement, offset) + ".",
                       problem, context.statement, offset, ErrorKind::kUnusableColumnType);
}

// `order` is the sign of a three-way comparison, and only its sign counts, since
// std::string::compare may return values other than -1, 0 and 1.
bool Holds(ConditionNode::Op op, int order) {
  switch (op) {
    case ConditionNode::Op::kEqual:
      return order == 0;
    case ConditionNode::Op::kNotEqual:
      return order != 0;
    case ConditionNode::Op::kLess:
      return order < 0;
    case ConditionNode::Op::kGreater:
      return order > 0;
    case ConditionNode::Op::kLessOrEqual:
      return order <= 0;
    case ConditionNode::Op::kGreaterOrEqual:
      return order >= 0;
  }
  return false;
}

}  // namespace

RowFilter::RowFilter(const Condition& condition, const Resolver& resolve,
                     const Collation& collation, const SelectContext& context)
    : collation_(&collation) {
  // An empty condition leaves root_ at -1, which Passes takes as "every row passes".
  if (condition.empty()) return;
  root_ = Bind(condition, condition.root, resolve, context);
  RequireCondition(condition, condition.root, root_, context);
}

// Binds the subtree at `index` of the condition and returns its index in nodes_, a separate
// numbering. Children are appended before their parent: for a = 1 the column becomes node 0, the
// literal node 1 and the comparison node 2, which is then the root.
int RowFilter::Bind(const Condition& condition, int index, const Resolver& resolve,
                    const SelectContext& context) {
  const ConditionNode& source = condition.nodes[index];
  // Built as a local and appended last, because the recursive calls grow nodes_ and would
  // invalidate a reference into it.
  Node node;
  node.kind = source.kind;
  node.op = source.op;
  node.negated = source.negated;
  switch (source.kind) {
    case ConditionNode::Kind::kColumn: {
      const BoundColumn column = resolve(source.text, source.offset);
      node.slot = column.slot;
      node.value_class = ClassOf(column.type);
      node.column_type = column.type;
      break;
    }
    case ConditionNode::Kind::kNumber:
    case ConditionNode::Kind::kBoolean:
    case ConditionNode::Kind::kDate:
      node.number = source.number;
      node.value_class = ValueClass::kNumber;
      break;
    case ConditionNode::Kind::kText:
      node.value_class = ValueClass::kText;
      collation_->AppendSortKey(source.text, &node.literal_key);
      break;
    case ConditionNode::Kind::kCompare: {
      node.left = Bind(condition, source.left, resolve, context);
      node.right = Bind(condition, source.right, resolve, context);
      const ValueClass left = nodes_[node.left].value_class;
      const ValueClass right = nodes_[node.right].value_class;
      // Two binary operands are of the same class but are refused as well.
      if (left != right || left == ValueClass::kOther) {
        FailMismatch(
            context, source.offset,
            DescribeOperand(condition.nodes[source.left], left, nodes_[node.left].column_type) +
                " compared with " +
                DescribeOperand(condition.nodes[source.right], right,
                                nodes_[node.right].column_type));
      }
      // A comparison yields the number -1 or 0, so it can itself be an operand of another
      // comparison or stand as a condition.
      node.value_class = ValueClass::kNumber;
      break;
    }
    case ConditionNode::Kind::kIsNull:
      // The operand's class is not checked here, so a text or binary column can be tested for
      // NULL.
      node.left = Bind(condition, source.left, resolve, context);
      node.value_class = ValueClass::kNumber;
      break;
    case ConditionNode::Kind::kNot:
      node.left = Bind(condition, source.left, resolve, context);
      RequireCondition(condition, source.left, node.left, context);
      node.value_class = ValueClass::kNumber;
      break;
    case ConditionNode::Kind::kAnd:
    case ConditionNode::Kind::kOr:
      node.left = Bind(condition, source.left, resolve, context);
      RequireCondition(condition, source.left, node.left, context);
      node.right = Bind(condition, source.right, resolve, context);
      RequireCondition(condition, source.right, node.right, context);
      node.value_class = ValueClass::kNumber;
      break;
  }
  nodes_.push_back(std::move(node));
  return static_cast<int>(nodes_.size() - 1);
}

// `index` points into condition.nodes, for the wording and offset of the message; `bound` points
// into nodes_, for the class. Both must denote the same operand.
void RowFilter::RequireCondition(const Condition& condition, int index, int bound,
                                 const SelectContext& context) const {
  const ValueClass value_class = nodes_[bound].value_class;
  if (value_class == ValueClass::kNumber) return;
  const ConditionNode& source = condition.nodes[index];
  FailMismatch(
      context, source.offset,
      DescribeOperand(source, value_class, nodes_[bound].column_type) + " used as a condition");
}

// A text result points at `*scratch` or at the node's literal key, so it holds only until that
// scratch string is reused. A result returned without a kind set is NULL.
RowFilter::Operand RowFilter::Evaluate(int index, std::span<const Value> row,
                                       std::string* scratch) const {
  const Node& node = nodes_[index];
  Operand result;
  switch (node.kind) {
    case ConditionNode::Kind::kColumn: {
      const Value& value = row[node.slot];
      if (value.is_null) return result;
      if (node.value_class == ValueClass::kText) {
        scratch->clear();
        collation_->AppendSortKey(value.bytes, scratch);
        result.kind = Operand::Kind::kText;
        result.key = scratch;
      } else {
        // Only number columns get here: Bind refuses binary ones in comparisons and conditions,
        // and the NULL test reads their flag without calling Evaluate.
        result.kind = Operand::Kind::kNumber;
        result.number = NumberOf(value);
      }
      return result;
    }
    case ConditionNode::Kind::kNumber:
    case ConditionNode::Kind::kBoolean:
    case ConditionNode::Kind::kDate:
      result.kind = Operand::Kind::kNumber;
      result.number = node.number;
      return result;
    case ConditionNode::Kind::kText:
      result.kind = Operand::Kind::kText;
      result.key = &node.literal_key;
      return result;
    case ConditionNode::Kind::kCompare: {
      // The two sides need separate buffers, since both keys must exist at once. If the left side
      // is text, the right side is a text column or literal, so evaluating it cannot recurse and
      // overwrite left_key_. The buffers are shared by all calls on this filter, so threads must
      // not evaluate the same filter at once.
      const Operand left = Evaluate(node.left, row, &left_key_);
      if (left.kind == Operand::Kind::kNull) return result;
      const Operand right = Evaluate(node.right, row, &right_key_);
      if (right.kind == Operand::Kind::kNull) return result;
      int order = 0;
      if (left.kind == Operand::Kind::kText) {
        // std::string compares chars as unsigned bytes, which matches the memcmp order that sort
        // keys are made for.
        order = left.key->compare(*right.key);
      } else {
        order = left.number < right.number ? -1 : (left.number > right.number ? 1 : 0);
      }
      result.kind = Operand::Kind::kNumber;
      result.number = Holds(node.op, order) ? -1 : 0;
      return result;
    }
    // IS NULL, NOT, AND and OR are left to TruthOf. A new node kind must be handled by one of the
    // two methods, or their defaults would call each other without end.
    default: {
      const Truth truth = TruthOf(index, row);
      if (truth == Truth::kUnknown) return result;
      result.kind = Operand::Kind::kNumber;
      result.number = truth == Truth::kTrue ? -1 : 0;
      return result;
    }
  }
}

RowFilter::Truth RowFilter::TruthOf(int index, std::span<const Value> row) const {
  const Node& node = nodes_[index];
  switch (node.kind) {
    case ConditionNode::Kind::kIsNull: {
      const Node& operand = nodes_[node.left];
      bool is_null = false;
      // A column's NULL flag is read directly, which spares building a sort key for text.
      if (operand.kind == ConditionNode::Kind::kColumn) {
        is_null = row[operand.slot].is_null;
      } else {
        std::string scratch;
        is_null = Evaluate(node.left, row, &scratch).kind == Operand::Kind::kNull;
      }
      // With `negated` set the result flips: a NULL operand gives true != true, hence false. The
      // outcome is never unknown.
      return is_null != node.negated ? Truth::kTrue : Truth::kFalse;
    }
    case ConditionNode::Kind::kNot: {
      const Truth inner = TruthOf(node.left, row);
      if (inner == Truth::kUnknown) return inner;
      return inner == Truth::kTrue ? Truth::kFalse : Truth::kTrue;
    }
    case ConditionNode::Kind::kAnd: {
      const Truth left = TruthOf(node.left, row);
      // Only a false left side settles AND early. An unknown one does not, as a false right side
      // still makes the whole false.
      if (left == Truth::kFalse) return left;
      const Truth right = TruthOf(node.right, row);
      if (right == Truth::kFalse) return right;
      return left == Truth::kTrue && right == Truth::kTrue ? Truth::kTrue : Truth::kUnknown;
    }
    case ConditionNode::Kind::kOr: {
      const Truth left = TruthOf(node.left, row);
      // The mirror case: only true settles OR early, and past both checks the result is false only
      // if both sides are.
      if (left == Truth::kTrue) return left;
      const Truth right = TruthOf(node.right, row);
      if (right == Truth::kTrue) return right;
      return left == Truth::kFalse && right == Truth::kFalse ? Truth::kFalse : Truth::kUnknown;
    }
    default: {
      // A number-valued operand (a comparison, a column, a literal) as a condition.
      const Operand value = Evaluate(index, row, &left_key_);
      if (value.kind == Operand::Kind::kNull) return Truth::kUnknown;
      return value.number != 0 ? Truth::kTrue : Truth::kFalse;
    }
  }
}

// Unknown rejects the row just as false does. The root_ test comes first because a filter without
// a condition has no nodes to index and may have no collation.
bool RowFilter::Passes(std::span<const Value> row) const {
  return root_ < 0 || TruthOf(root_, row) == Truth::kTrue;
}

}  // namespace ktvcat

// The select statements that the copiers run on an Access source, parsed into
// a small syntax tree.
//
// The accepted subset:
//
//   SELECT column [, column ...] | * FROM table
//     [WHERE condition] [ORDER BY column [ASC | DESC] [, ...]]
//
// Keywords in any case; names plain (letters, digits, '_', any non-ASCII
// character; not starting with a digit) or in [brackets]. A condition has
// = <> < > <= >=, AND, OR, NOT, parentheses, IS [NOT] NULL, numbers,
// 'strings' ('' stands for one quote), #dates# (query/date_literal.h), True
// and False. Every element of the
// tree keeps its byte offset in the statement, so that errors found later
// (an unknown column, mismatched types) can point at it.

#ifndef KTVCAT_CONVERSION_QUERY_SELECT_STATEMENT_H_
#define KTVCAT_CONVERSION_QUERY_SELECT_STATEMENT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/base/error.h"

namespace ktvcat {

// A fault at one place of a select statement. what() is the whole message
// (the problem and "at character N of the select statement ..."); the parts
// stay readable on their own, so that a caller that pasted the statement
// together from pieces can point into the piece the fault is in.
class StatementError : public ConversionError {
 public:
  StatementError(const std::string& message, std::string problem, std::string statement,
                 size_t offset, ErrorKind kind = ErrorKind::kOther)
      : ConversionError(message, kind),
        problem_(std::move(problem)),
        statement_(std::move(statement)),
        offset_(offset) {}

  // What is wrong, without the position, e.g. "Unexpected character".
  const std::string& problem() const { return problem_; }
  const std::string& statement() const { return statement_; }
  // Byte offset of the fault in statement().
  size_t offset() const { return offset_; }

 private:
  std::string problem_;
  std::string statement_;
  size_t offset_;
};

// A table or column name as written, without brackets.
struct NameRef {
  std::string name;
  size_t offset = 0;  // byte offset of the name (or its '[') in the statement
};

// One node of a WHERE condition. Children are indexes into
// Condition::nodes.
struct ConditionNode {
  enum class Kind {
    kColumn,   // name
    kNumber,   // number
    kText,     // text (quotes removed, '' made one quote)
    kBoolean,  // number is -1 (True) or 0 (False)
    kDate,     // number is the OLE date; text the literal with its '#' signs
    kCompare,  // left op right
    kIsNull,   // left IS NULL, or left IS NOT NULL when negated
    kNot,      // NOT left
    kAnd,      // left AND right
    kOr,       // left OR right
  };
  enum class Op { kEqual, kNotEqual, kLess, kGreater, kLessOrEqual, kGreaterOrEqual };

  Kind kind = Kind::kNumber;
  size_t offset = 0;  // byte offset of the node's first character (of the operator for kCompare)
  std::string text;   // kColumn: the name; kText: the text; kNumber: the digits as written
  long double number = 0;
  Op op = Op::kEqual;
  bool negated = false;  // kIsNull only
  int left = -1;
  int right = -1;
};

struct Condition {
  std::vector<ConditionNode> nodes;
  int root = -1;  // -1 when the statement has no WHERE
  bool empty() const { return root < 0; }
};

struct OrderKey {
  NameRef column;
  bool descending = false;
};

struct SelectStatement {
  std::string text;              // the statement as parsed
  bool all_columns = false;      // SELECT *
  std::vector<NameRef> columns;  // empty for SELECT *
  NameRef table;
  Condition where;
  std::vector<OrderKey> order_by;
  // Byte offset of ORDER BY in text; text.size() when there is none. What
  // comes before it decides which rows and columns the statement selects.
  size_t order_by_offset = 0;
};

// Parses `text`. Throws StatementError quoting the statement, with the
// 1-based character position of the fault and what was expected there.
SelectStatement ParseSelectStatement(std::string_view text);

// The 1-based character (not byte) position of `offset` in the UTF-8 `text`.
size_t CharacterPosition(std::string_view text, size_t offset);

// "at character N of the select statement "<text>"": the tail of every error
// message that points into a statement.
std::string DescribeStatementPosition(std::string_view text, size_t offset);

// The message of `error` for a person who did not write the statement (the
// conversion's own selects): a StatementError's problem(), which names the
// table, column and type but not the statement text; what() for any other.
std::string MessageWithoutStatement(const std::exception& error);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_SELECT_STATEMENT_H_

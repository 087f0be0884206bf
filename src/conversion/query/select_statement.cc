/*
 * Parses the text of a select statement into a SelectStatement. The Lexer cuts tokens on demand,
 * and the Parser holds one of them as look-ahead while it descends through OR, AND, NOT,
 * comparison and operand. Condition nodes go into one vector, children before their parents, and
 * the parsing methods pass node indexes to each other. Faults found here are thrown through Fail
 * with the byte offset they occurred at, which the message turns into a character position. Only
 * the grammar is checked: whether a table or column exists, or types match, is left to later
 * steps.
 */
#include "conversion/query/select_statement.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "conversion/base/ascii.h"
#include "conversion/base/error.h"
#include "conversion/query/date_literal.h"

namespace ktvcat {
namespace {

// `text` (a number token: digits, one '.', an exponent) as the nearest long
// double. strtold, not std::from_chars: MinGW's libstdc++ parses a long double
// with a double's 53 bits (9007199254740993 became ...992), where glibc's and
// MinGW's own strtold are exact; the token has no sign, no blanks and no
// locale's decimal point but '.', which the C locale the programs run in reads.
bool ParseLongDouble(const std::string& text, long double* value) {
  // strtold does not reset errno on success, so an ERANGE left by an earlier call would otherwise
  // reject a good number.
  errno = 0;
  char* end = nullptr;
  *value = std::strtold(text.c_str(), &end);
  // The whole token must have been consumed, and a magnitude the type cannot hold is refused
  // instead of becoming infinity.
  return end == text.c_str() + text.size() && errno != ERANGE;
}

enum class TokenKind {
  kEnd,
  kWord,     // a plain name or a keyword
  kBracket,  // [name]
  kNumber,
  kString,
  kDate,  // #...#, the text between the signs
  kStar,
  kComma,
  kOpenParen,
  kCloseParen,
  kMinus,
  kCompare,
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  size_t offset = 0;
  std::string text;  // word, bracketed name, number digits, string contents
  // Meaningful for kCompare tokens; the others keep the default.
  ConditionNode::Op op = ConditionNode::Op::kEqual;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Any byte from 0x80 up counts as part of a name, so a multi-byte UTF-8 character stays inside one
// word without being decoded.
bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsNamePart(char c) { return IsNameStart(c) || IsDigit(c); }

// Being noreturn, it can end a function that returns a value, as in Next and ParseOperand.
[[noreturn]] void Fail(std::string_view text, size_t offset, std::string_view problem) {
  throw StatementError(std::string(problem) + " " + DescribeStatementPosition(text, offset),
                       std::string(problem), std::string(text), offset);
}

// Splits a statement into tokens, one at a time.
class Lexer {
 public:
  // Keeps a view, so the statement text must outlive the lexer.
  explicit Lexer(std::string_view text) : text_(text) {}

  Token Next() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    Token token;
    token.offset = pos_;
    // At the end of the text this returns kEnd with the offset one past the last byte, and does so
    // again on further calls, so errors about missing text point at the end.
    if (pos_ >= text_.size()) return token;
    const char c = text_[pos_];
    if (IsNameStart(c)) {
      size_t end = pos_;
      while (end < text_.size() && IsNamePart(text_[end])) ++end;
      token.kind = TokenKind::kWord;
      token.text = std::string(text_.substr(pos_, end - pos_));
      pos_ = end;
      return token;
    }
    // A '.' starts a number only when a digit follows: ".5" is a number, a lone "." ends up as an
    // unexpected character.
    if (IsDigit(c) || (c == '.' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) {
      return Number();
    }
    switch (c) {
      case '[': {
        // The name runs to the next ']' and is taken as it stands, blanks included. There is no
        // escape, so a name cannot contain ']'.
        const size_t close = text_.find(']', pos_ + 1);
        if (close == std::string_view::npos) Fail(text_, pos_, "Missing ']' after a name");
        if (close == pos_ + 1) Fail(text_, pos_, "Empty name in brackets");
        token.kind = TokenKind::kBracket;
        token.text = std::string(text_.substr(pos_ + 1, close - pos_ - 1));
        pos_ = close + 1;
        return token;
      }
      case '\'':
        return String();
      case '#':
        return Date();
      case '*':
        return Single(TokenKind::kStar);
      case ',':
        return Single(TokenKind::kComma);
      case '(':
        return Single(TokenKind::kOpenParen);
      case ')':
        return Single(TokenKind::kCloseParen);
      case '-':
        return Single(TokenKind::kMinus);
      case '=':
        return Compare(ConditionNode::Op::kEqual, 1);
      case '<':
        // The two-character operators are tried first; otherwise "<=" would be split into "<" and
        // "=".
        if (Peek(1) == '>') return Compare(ConditionNode::Op::kNotEqual, 2);
        if (Peek(1) == '=') return Compare(ConditionNode::Op::kLessOrEqual, 2);
        return Compare(ConditionNode::Op::kLess, 1);
      case '>':
        if (Peek(1) == '=') return Compare(ConditionNode::Op::kGreaterOrEqual, 2);
        return Compare(ConditionNode::Op::kGreater, 1);
      default:
        Fail(text_, pos_, "Unexpected character");
    }
  }

 private:
  // Past the end this gives '\0', which matches no operator character, so a '<' or '>' ending the
  // text is still a token.
  char Peek(size_t ahead) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

  Token Single(TokenKind kind) {
    Token token;
    token.kind = kind;
    token.offset = pos_++;
    return token;
  }

  Token Compare(ConditionNode::Op op, size_t length) {
    Token token;
    token.kind = TokenKind::kCompare;
    token.offset = pos_;
    token.op = op;
    pos_ += length;
    return token;
  }

  // digits [. digits] [E [+|-] digits], or . digits [...]
  Token Number() {
    Token token;
    token.kind = TokenKind::kNumber;
    token.offset = pos_;
    size_t end = pos_;
    while (end < text_.size() && IsDigit(text_[end])) ++end;
    if (end < text_.size() && text_[end] == '.') {
      ++end;
      while (end < text_.size() && IsDigit(text_[end])) ++end;
    }
    // An 'e' directly after the digits has to begin an exponent: "1e5" is one number, while "1e"
    // fails at the 'e' instead of becoming 1 followed by a name.
    if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
      size_t exponent = end + 1;
      if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-')) {
        ++exponent;
      }
      if (exponent >= text_.size() || !IsDigit(text_[exponent])) {
        Fail(text_, end, "Malformed number exponent");
      }
      while (exponent < text_.size() && IsDigit(text_[exponent])) ++exponent;
      end = exponent;
    }
    // Rejects "12abc" here; without this check it would become the number 12 and the name abc.
    if (end < text_.size() && IsNameStart(text_[end])) {
      Fail(text_, end, "Unexpected character after a number");
    }
    token.text = std::string(text_.substr(pos_, end - pos_));
    pos_ = end;
    return token;
  }

  Token String() {
    Token token;
    token.kind = TokenKind::kString;
    token.offset = pos_;
    size_t at = pos_ + 1;
    while (true) {
      if (at >= text_.size()) Fail(text_, pos_, "Unterminated string");
      // A doubled quote adds one quote and the string goes on; a single one ends it. So 'it''s'
      // yields it's, and '' on its own yields an empty string.
      if (text_[at] == '\'') {
        if (at + 1 < text_.size() && text_[at + 1] == '\'') {
          token.text += '\'';
          at += 2;
          continue;
        }
        break;
      }
      token.text += text_[at++];
    }
    pos_ = at + 1;
    return token;
  }

  Token Date() {
    Token token;
    token.kind = TokenKind::kDate;
    token.offset = pos_;
    // Only the closing sign is looked for here; the text between the signs is checked in
    // ParseOperand, which can report it as a malformed date.
    const size_t close = text_.find('#', pos_ + 1);
    if (close == std::string_view::npos) Fail(text_, pos_, "Unterminated date");
    token.text = std::string(text_.substr(pos_ + 1, close - pos_ - 1));
    pos_ = close + 1;
    return token;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

constexpr std::string_view kKeywords[] = {"select", "from", "where", "order", "by",
                                          "asc",    "desc", "and",   "or",    "not",
                                          "is",     "null", "true",  "false"};

// These words are reserved when written plainly: a column called Order has to be written [Order],
// because bracketed names are not compared with this list.
bool IsKeyword(std::string_view word) {
  for (std::string_view keyword : kKeywords) {
    if (EqualsIgnoringAsciiCase(word, keyword)) return true;
  }
  return false;
}

// Bounds that keep the recursion of parsing, binding and evaluating a
// condition far from the end of the stack.
constexpr int kMaxNesting = 100;
// A separate limit from kMaxNesting because a long chain of ANDs is parsed in a loop: it uses no
// nesting, yet yields a tree one level deeper for each AND.
constexpr int kMaxConditionHeight = 1000;

// Recursive descent over the token stream, one token of look-ahead.
class Parser {
 public:
  // Reads the first token, so each parsing method can start from token_ being the next one not yet
  // consumed. A fault in that first token is thrown from this constructor.
  explicit Parser(std::string_view text) : text_(text), lexer_(text) { Advance(); }

  SelectStatement Parse() {
    SelectStatement statement;
    statement.text = std::string(text_);
    ExpectKeyword("select", "Expected SELECT");
    if (token_.kind == TokenKind::kStar) {
      statement.all_columns = true;
      Advance();
    } else {
      statement.columns.push_back(ExpectName("Expected a column name or *"));
      while (token_.kind == TokenKind::kComma) {
        Advance();
        statement.columns.push_back(ExpectName("Expected a column name"));
      }
    }
    ExpectKeyword("from", "Expected FROM");
    statement.table = ExpectName("Expected a table name");
    if (AtKeyword("where")) {
      Advance();
      // Add writes nodes through this pointer, so it must be set before ParseOr. It points into
      // the local statement and is not used after the condition has been parsed.
      condition_ = &statement.where;
      statement.where.root = ParseOr();
    }
    statement.order_by_offset = text_.size();
    if (AtKeyword("order")) {
      // For "SELECT * FROM t ORDER BY a" this is 16, the offset of the 'O'. SelectSameRows
      // compares the text before it, so statements that differ just in their order count as
      // selecting the same rows.
      statement.order_by_offset = token_.offset;
      Advance();
      ExpectKeyword("by", "Expected BY");
      while (true) {
        OrderKey key;
        key.column = ExpectName("Expected a column name");
        if (AtKeyword("asc")) {
          Advance();
        } else if (AtKeyword("desc")) {
          key.descending = true;
          Advance();
        }
        statement.order_by.push_back(std::move(key));
        if (token_.kind != TokenKind::kComma) break;
        Advance();
      }
    }
    // Catches whatever the clauses above did not take, such as a second name after the table or a
    // WHERE placed after ORDER BY.
    if (token_.kind != TokenKind::kEnd) Fail(text_, token_.offset, "Unexpected text");
    return statement;
  }

 private:
  void Advance() { token_ = lexer_.Next(); }

  bool AtKeyword(std::string_view keyword) const {
    // Checking the kind keeps a bracketed [from], or the string 'from', from being taken for the
    // keyword.
    return token_.kind == TokenKind::kWord && EqualsIgnoringAsciiCase(token_.text, keyword);
  }

  void ExpectKeyword(std::string_view keyword, std::string_view problem) {
    if (!AtKeyword(keyword)) Fail(text_, token_.offset, problem);
    Advance();
  }

  bool AtName() const {
    return token_.kind == TokenKind::kBracket ||
           (token_.kind == TokenKind::kWord && !IsKeyword(token_.text));
  }

  NameRef ExpectName(std::string_view problem) {
    if (!AtName()) Fail(text_, token_.offset, problem);
    // Copied before Advance, which overwrites token_.
    NameRef name{token_.text, token_.offset};
    Advance();
    return name;
  }

  // Every node keeps the height of its subtree, so that a condition too deep
  // for the recursive binding and evaluation ("a=1 AND a=1 AND ..." thousands
  // of times) fails here, with its position, instead of overflowing the stack.
  int Add(ConditionNode node) {
    // A leaf has height 1 and a parent one more than its tallest child: in "a=1 AND b=2" the
    // operands have 1, the comparisons 2 and the AND 3. Children must have been added before, as
    // their heights are looked up by index; -1 marks an absent child.
    int height = 1;
    for (const int child : {node.left, node.right}) {
      if (child >= 0) height = std::max(height, heights_[child] + 1);
    }
    if (height > kMaxConditionHeight) {
      Fail(text_, node.offset,
           "The condition is too long (more than " + std::to_string(kMaxConditionHeight) +
               " levels of AND, OR, NOT and comparisons)");
    }
    condition_->nodes.push_back(std::move(node));
    // Pushed together with the node, so that both vectors share the same indexes.
    heights_.push_back(height);
    return static_cast<int>(condition_->nodes.size() - 1);
  }

  // Counts the parentheses and NOTs that the parser is inside of, so that a
  // statement nested too deeply fails instead of overflowing the stack.
  class NestingGuard {
   public:
    explicit NestingGuard(Parser* parser) : parser_(parser) {
      // The 101st level fails. The destructor does not run when a constructor throws, so the count
      // stays raised, but the exception ends the parse and the count is not read again.
      if (++parser_->nesting_ > kMaxNesting) {
        Fail(parser_->text_, parser_->token_.offset,
             "The condition is nested too deeply (more than " + std::to_string(kMaxNesting) +
                 " parentheses and NOTs)");
      }
    }
    ~NestingGuard() { --parser_->nesting_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

   private:
    Parser* parser_;
  };

  // Also builds NOT nodes, with -1 as the right child.
  int Binary(ConditionNode::Kind kind, size_t offset, int left, int right) {
    ConditionNode node;
    node.kind = kind;
    node.offset = offset;
    node.left = left;
    node.right = right;
    return Add(std::move(node));
  }

  // The loop groups to the left: "a OR b OR c" becomes (a OR b) OR c. Operands come from ParseAnd,
  // so AND binds tighter, and each OR node carries the offset where the whole chain starts.
  int ParseOr() {
    const size_t offset = token_.offset;
    int left = ParseAnd();
    while (AtKeyword("or")) {
      Advance();
      left = Binary(ConditionNode::Kind::kOr, offset, left, ParseAnd());
    }
    return left;
  }

  int ParseAnd() {
    const size_t offset = token_.offset;
    int left = ParseNot();
    while (AtKeyword("and")) {
      Advance();
      left = Binary(ConditionNode::Kind::kAnd, offset, left, ParseNot());
    }
    return left;
  }

  int ParseNot() {
    if (AtKeyword("not")) {
      // Each NOT recurses once more, so "NOT NOT NOT ..." is bounded in the same way as
      // parentheses.
      const NestingGuard guard(this);
      const size_t offset = token_.offset;
      Advance();
      // NOT covers a whole comparison but stops before AND: "NOT a = 1 AND b = 2" reads as (NOT (a
      // = 1)) AND (b = 2).
      return Binary(ConditionNode::Kind::kNot, offset, ParseNot(), -1);
    }
    return ParseComparison();
  }

  int ParseComparison() {
    const size_t offset = token_.offset;
    // An operand with no operator after it is returned unchanged, so a lone column can be a
    // condition. One comparison is taken at most: in "a = 1 = 2" the second '=' is left over and
    // fails in the caller.
    const int left = ParseOperand();
    if (token_.kind == TokenKind::kCompare) {
      ConditionNode node;
      node.kind = ConditionNode::Kind::kCompare;
      // Points at the operator, whereas an IS NULL node points at the start of its operand.
      node.offset = token_.offset;
      node.op = token_.op;
      Advance();
      node.left = left;
      node.right = ParseOperand();
      return Add(std::move(node));
    }
    if (AtKeyword("is")) {
      ConditionNode node;
      node.kind = ConditionNode::Kind::kIsNull;
      node.offset = offset;
      Advance();
      if (AtKeyword("not")) {
        // IS NOT NULL stays a single node with a flag instead of a NOT above an IS NULL, so it
        // adds no height.
        node.negated = true;
        Advance();
      }
      if (!AtKeyword("null")) Fail(text_, token_.offset, "Expected NULL");
      Advance();
      node.left = left;
      return Add(std::move(node));
    }
    return left;
  }

  int ParseOperand() {
    ConditionNode node;
    node.offset = token_.offset;
    if (token_.kind == TokenKind::kOpenParen) {
      const NestingGuard guard(this);
      Advance();
      // Starts again from the lowest precedence, so a parenthesised condition can stand wherever
      // an operand can. The parentheses leave no node; their effect is in the shape of the tree.
      const int inner = ParseOr();
      if (token_.kind != TokenKind::kCloseParen) Fail(text_, token_.offset, "Expected ')'");
      Advance();
      return inner;
    }
    if (AtName()) {
      node.kind = ConditionNode::Kind::kColumn;
      node.text = token_.text;
      Advance();
      return Add(std::move(node));
    }
    // Reached only for unbracketed words, since AtName has already taken [True] as a column name.
    if (AtKeyword("true") || AtKeyword("false")) {
      node.kind = ConditionNode::Kind::kBoolean;
      node.number = AtKeyword("true") ? -1 : 0;
      node.text = token_.text;
      Advance();
      return Add(std::move(node));
    }
    bool negative = false;
    // A minus is accepted just before a number, so "-a" fails. Blanks may stand between them: "-
    // 5" gives the text "-5", and the node's offset remains that of the sign.
    if (token_.kind == TokenKind::kMinus) {
      negative = true;
      Advance();
      if (token_.kind != TokenKind::kNumber) Fail(text_, token_.offset, "Expected a number");
    }
    if (token_.kind == TokenKind::kNumber) {
      node.kind = ConditionNode::Kind::kNumber;
      node.text = (negative ? "-" : "") + token_.text;
      const char* begin = token_.text.data();
      const char* end = begin + token_.text.size();
      long double value = 0;
      if (!ParseLongDouble(std::string(begin, end), &value)) {
        Fail(text_, token_.offset, "Number out of range");
      }
      // The token holds no sign, so the sign is applied after the conversion.
      node.number = negative ? -value : value;
      Advance();
      return Add(std::move(node));
    }
    if (token_.kind == TokenKind::kDate) {
      const std::optional<double> date = ParseDateLiteral(token_.text);
      if (!date) Fail(text_, token_.offset, "Malformed date");
      node.kind = ConditionNode::Kind::kDate;
      // The lexer dropped the signs; they are put back so that the text reads as a date literal.
      node.text = "#" + token_.text + "#";
      node.number = *date;
      Advance();
      return Add(std::move(node));
    }
    if (token_.kind == TokenKind::kString) {
      node.kind = ConditionNode::Kind::kText;
      node.text = token_.text;
      Advance();
      return Add(std::move(node));
    }
    // Comes here for tokens that cannot start an operand, including the end of the text after
    // "WHERE" and a keyword such as AND.
    Fail(text_, token_.offset,
         "Expected a column, a number, a string, a #date#, True, False or '('");
  }

  std::string_view text_;
  Lexer lexer_;
  Token token_;
  Condition* condition_ = nullptr;
  std::vector<int> heights_;  // per node of *condition_
  int nesting_ = 0;
};

}  // namespace

// The result owns copies of the text and names, so `text` need not outlive the call.
SelectStatement ParseSelectStatement(std::string_view text) { return Parser(text).Parse(); }

size_t CharacterPosition(std::string_view text, size_t offset) {
  size_t position = 1;
  // Continuation bytes have the form 10xxxxxx and are skipped. In "é=" the '=' is at byte 2: the
  // first byte raises the position to 2 and the second does not, so it is character 2. An offset
  // beyond the text gives the position just after the last character.
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    // Count every byte that does not continue a UTF-8 sequence.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++position;
  }
  return position;
}

std::string MessageWithoutStatement(const std::exception& error) {
  // The pointer form of dynamic_cast gives null for other exception types, which then fall back to
  // what().
  const auto* statement_error = dynamic_cast<const StatementError*>(&error);
  return statement_error != nullptr ? statement_error->problem() : std::string(error.what());
}

std::string DescribeStatementPosition(std::string_view text, size_t offset) {
  return "at character " + std::to_string(CharacterPosition(text, offset)) +
         " of the select statement \"" + std::string(text) + "\"";
}

}  // namespace ktvcat

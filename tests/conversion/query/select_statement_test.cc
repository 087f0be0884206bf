/*
 * Pins down what the select parser accepts, refuses and remembers. Accepted statements are
 * flattened by two helpers into one line of text, so that a whole parse tree can be compared with
 * a string in a table. Refused statements must throw a ConversionError whose message holds the
 * problem, the character position and the full statement. Further tests fix the limits on nesting
 * and length, the byte offsets stored with names, and the conversion from byte offset to character
 * position on which the messages depend.
 */
#include "conversion/query/select_statement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/base/error.h"

namespace ktvcat {
namespace {

// A compact description of a parsed statement, to compare with a table of cases:
// "cols=A,B from=T where=<tree> order=A,B desc".
std::string DescribeCondition(const Condition& condition, int index) {
  // Nodes refer to each other by index into one vector, so the walk passes the whole condition
  // along with an index. Each kind of leaf gets its own marks, [a] for a column, #1 for a number
  // and '1' for text, so a literal parsed as the wrong kind changes the description.
  const ConditionNode& node = condition.nodes[index];
  switch (node.kind) {
    case ConditionNode::Kind::kColumn:
      return "[" + node.text + "]";
    case ConditionNode::Kind::kNumber: {
      // std::to_string writes six decimals: 1000 becomes "1000.000000", is cut to "1000." and then
      // loses the point, while -2.5 stops at "-2.5". The point keeps the zeros of 1000 itself from
      // being stripped. Digits past the sixth decimal are lost, so expected numbers must do
      // without them.
      std::string text = std::to_string(static_cast<double>(node.number));
      text.erase(text.find_last_not_of('0') + 1);
      if (text.back() == '.') text.pop_back();
      return "#" + text;
    }
    case ConditionNode::Kind::kText:
      return "'" + node.text + "'";
    case ConditionNode::Kind::kBoolean:
      // A boolean literal carries its value in the number field; anything but zero counts as true.
      return node.number != 0 ? "TRUE" : "FALSE";
    case ConditionNode::Kind::kDate:
      // The text still has its '#' signs and inner blanks, and the day number keeps all six
      // decimals, unlike plain numbers. 2026-06-04 is day 46177, and noon on the next day reads
      // 46178.500000.
      return "date" + node.text + "=" + std::to_string(static_cast<double>(node.number));
    case ConditionNode::Kind::kCompare: {
      // Indexed by the numeric value of the operator, so this order must follow the enum's
      // declaration. An operator added there needs an entry here, or the index runs past the
      // array.
      static const char* const kOps[] = {"=", "<>", "<", ">", "<=", ">="};
      // Every operator puts its own parentheses around its operands, so the string shows how the
      // parser grouped them: a=1 or b=2 and not c=3 gives (([a]=#1) OR (([b]=#2) AND (NOT
      // ([c]=#3)))).
      return "(" + DescribeCondition(condition, node.left) + kOps[static_cast<int>(node.op)] +
             DescribeCondition(condition, node.right) + ")";
    }
    case ConditionNode::Kind::kIsNull:
      return "(" + DescribeCondition(condition, node.left) +
             (node.negated ? " NOTNULL)" : " ISNULL)");
    case ConditionNode::Kind::kNot:
      return "(NOT " + DescribeCondition(condition, node.left) + ")";
    case ConditionNode::Kind::kAnd:
      return "(" + DescribeCondition(condition, node.left) + " AND " +
             DescribeCondition(condition, node.right) + ")";
    case ConditionNode::Kind::kOr:
      return "(" + DescribeCondition(condition, node.left) + " OR " +
             DescribeCondition(condition, node.right) + ")";
  }
  // Reached when the kind matches no case above; the "?" then makes the comparison fail visibly.
  return "?";
}

std::string Describe(const SelectStatement& statement) {
  std::string out = "cols=";
  // The star and the column list are written independently, so a parser that filled in both would
  // give "cols=*a" and fail the comparison.
  if (statement.all_columns) out += "*";
  for (size_t i = 0; i < statement.columns.size(); ++i) {
    out += (i ? "," : "") + statement.columns[i].name;
  }
  out += " from=" + statement.table.name;
  if (!statement.where.empty()) {
    // The root is an index to be read only when there is a condition, hence the check for an empty
    // one first.
    out += " where=" + DescribeCondition(statement.where, statement.where.root);
  }
  if (!statement.order_by.empty()) {
    out += " order=";
    for (size_t i = 0; i < statement.order_by.size(); ++i) {
      // The direction belongs to one column, not to the whole list: "a asc, b desc, c" gives "a,b
      // desc,c", since ascending is the default and goes unmarked.
      out += (i ? "," : "") + statement.order_by[i].column.name +
             (statement.order_by[i].descending ? " desc" : "");
    }
  }
  return out;
}

struct AcceptedCase {
  const char* sql;
  // The exact output expected from Describe. Names keep the case they have in the statement and
  // lose their brackets.
  const char* parsed;
};

const AcceptedCase kAccepted[] = {
    // The copiers' statements, exactly as they are built (after trimming).
    {"select l_code,l_name  from OK_Language", "cols=l_code,l_name from=OK_Language"},
    {"select "
     "SR_NUM,SR_NAME,SR_WORDCOUNT,SR_INPUTCOdE,SR_IFSHOW,SR_SEX,SR_SEXNAME,SR_ORDER,SRT_CODE "
     " from OK_Songer where  SR_IfShow=1 order by SR_ORDER,SR_NAME",
     "cols=SR_NUM,SR_NAME,SR_WORDCOUNT,SR_INPUTCOdE,SR_IFSHOW,SR_SEX,SR_SEXNAME,SR_ORDER,SRT_CODE "
     "from=OK_Songer where=([SR_IfShow]=#1) order=SR_ORDER,SR_NAME"},
    {"select "
     "SR_NUM,SR_NAME,SR_WORDCOUNT,SR_INPUTCOdE,SR_IFSHOW,SR_SEX,SR_SEXNAME,SR_ORDER,SRT_CODE "
     " from OK_Songer where  SR_IfShow=1 order by SR_ORDER,SR_NAME ",
     "cols=SR_NUM,SR_NAME,SR_WORDCOUNT,SR_INPUTCOdE,SR_IFSHOW,SR_SEX,SR_SEXNAME,SR_ORDER,SRT_CODE "
     "from=OK_Songer where=([SR_IfShow]=#1) order=SR_ORDER,SR_NAME"},
    {"select srt_code,srt_name  from ok_songertype", "cols=srt_code,srt_name from=ok_songertype"},
    {"select  S_Code,S_NAME,sr_num,sr_num2,s_singer1,s_singer2,L_code,st_code,s_wordcount,"
     "s_inputcode,s_copydest,s_count,s_inputdate,s_ifnew from ok_song where s_ifused=1 order by "
     "S_WordCount,S_Name,S_Singer1 ,s_inputcode",
     "cols=S_Code,S_NAME,sr_num,sr_num2,s_singer1,s_singer2,L_code,st_code,s_wordcount,"
     "s_inputcode,s_copydest,s_count,s_inputdate,s_ifnew from=ok_song where=([s_ifused]=#1) "
     "order=S_WordCount,S_Name,S_Singer1,s_inputcode"},
    {"select  S_Code,S_NAME,sr_num,sr_num2,s_singer1,s_singer2,L_code,st_code,s_wordcount,"
     "s_inputcode,s_copydest,s_count,s_inputdate,s_ifnew from ok_song where s_ifused=1 order by "
     "S_COUNT desc",
     "cols=S_Code,S_NAME,sr_num,sr_num2,s_singer1,s_singer2,L_code,st_code,s_wordcount,"
     "s_inputcode,s_copydest,s_count,s_inputdate,s_ifnew from=ok_song where=([s_ifused]=#1) "
     "order=S_COUNT desc"},
    {"select * from ok_song", "cols=* from=ok_song"},
    {"SELECT * FROM Ok_Song_Hot", "cols=* from=Ok_Song_Hot"},
    // Keywords in any case, names in brackets (also keywords and blanks inside).
    {"SeLeCt [Order], [my col] FrOm [Select] WhErE [order] = 'x' OrDeR By [my col] AsC",
     "cols=Order,my col from=Select where=([order]='x') order=my col"},
    {"select a from t order by a asc, b desc, c", "cols=a from=t order=a,b desc,c"},
    // Conditions: precedence NOT > AND > OR, parentheses, IS [NOT] NULL, literals.
    {"select a from t where a=1 or b=2 and not c=3",
     "cols=a from=t where=(([a]=#1) OR (([b]=#2) AND (NOT ([c]=#3))))"},
    {"select a from t where (a=1 or b=2) and c is not null",
     "cols=a from=t where=((([a]=#1) OR ([b]=#2)) AND ([c] NOTNULL))"},
    {"select a from t where a is null", "cols=a from=t where=([a] ISNULL)"},
    {"select a from t where a<>1 and a<2 and a>3 and a<=4 and a>=5",
     "cols=a from=t where=((((([a]<>#1) AND ([a]<#2)) AND ([a]>#3)) AND ([a]<=#4)) AND "
     "([a]>=#5))"},
    {"select a from t where a = True or a = false",
     "cols=a from=t where=(([a]=TRUE) OR ([a]=FALSE))"},
    {"select a from t where a = -2.5 or a = 1e3 or a = .5",
     "cols=a from=t where=((([a]=#-2.5) OR ([a]=#1000)) OR ([a]=#0.5))"},
    {"select a from t where a = 'it''s'", "cols=a from=t where=([a]='it's')"},
    {"select a from t where a = ''", "cols=a from=t where=([a]='')"},
    {"select a from t where a", "cols=a from=t where=[a]"},
    {"select 歌名 from 歌曲 where 歌名 = '愛'", "cols=歌名 from=歌曲 where=([歌名]='愛')"},
    {"select\ta\r\nfrom\tt", "cols=a from=t"},
    // Dates between '#' signs, as Access's SQL writes them (noon is half a day).
    {"select a from t where d > #2026-06-04# and d < # 6/5/2026 12:00 #",
     "cols=a from=t where=(([d]>date#2026-06-04#=46177.000000) AND "
     "([d]<date# 6/5/2026 12:00 #=46178.500000))"},
};

TEST(SelectStatementTest, AcceptsTheCopiersStatementsAndTheSubsetAroundThem) {
  for (const AcceptedCase& c : kAccepted) {
    SCOPED_TRACE(c.sql);
    SelectStatement statement;
    // A throw ends the whole test here, because the statement would hold no result to describe; a
    // mere mismatch below lets the remaining cases run.
    ASSERT_NO_THROW(statement = ParseSelectStatement(c.sql));
    EXPECT_EQ(Describe(statement), c.parsed);
    // The text must be kept unchanged, with its blanks and line breaks, since the stored offsets
    // of names count bytes in it.
    EXPECT_EQ(statement.text, c.sql);
  }
}

struct RejectedCase {
  const char* sql;
  // Where input ends too early this is one past the last character: "select a from" has 13
  // characters and reports 14. An unclosed string, date or bracket reports its opening mark
  // instead, and a number out of range its first digit.
  size_t position;  // 1-based character
  const char* problem;
};

const RejectedCase kRejected[] = {
    {"", 1, "Expected SELECT"},
    {"delete from t", 1, "Expected SELECT"},
    {"select from t", 8, "Expected a column name or *"},
    {"select a b from t", 10, "Expected FROM"},
    {"select a, from t", 11, "Expected a column name"},
    {"select a from", 14, "Expected a table name"},
    {"select a from t where", 22, "Expected a column, a number"},
    {"select a from t where a =", 26, "Expected a column, a number"},
    {"select a from t where a = 'x", 27, "Unterminated string"},
    {"select a from t where (a = 1", 29, "Expected ')'"},
    {"select a from t where a is 1", 28, "Expected NULL"},
    {"select a from t where a == 1", 26, "Expected a column, a number"},
    {"select a from t where a = 1 a = 2", 29, "Unexpected text"},
    {"select a from t order a", 23, "Expected BY"},
    {"select a from t order by", 25, "Expected a column name"},
    {"select a from t order by a,", 28, "Expected a column name"},
    {"select a from t group by a", 17, "Unexpected text"},
    {"select a from t;", 16, "Unexpected character"},
    {"select [a from t", 8, "Missing ']'"},
    {"select [] from t", 8, "Empty name"},
    {"select a from t where a = 12abc", 29, "Unexpected character after a number"},
    {"select a from t where a = 1e", 28, "Malformed number exponent"},
    {"select a from t where a = 1e99999", 27, "Number out of range"},
    {"select a.b from t", 9, "Unexpected character"},
    {"select a from t, u", 16, "Unexpected text"},
    {"select a from t where a = \"x\"", 27, "Unexpected character"},
    {"select a from t where d > #2026-06-04", 27, "Unterminated date"},
    {"select a from t where d > #2026-02-30#", 27, "Malformed date"},
    {"select a from t where d > ##", 27, "Malformed date"},
    // Positions count characters, not bytes: 歌名 is two characters of three bytes.
    {"select 歌名 from t where 歌名 = ?", 29, "Unexpected character"},
};

TEST(SelectStatementTest, RejectsEverythingElseQuotingTheStatementAndThePosition) {
  for (const RejectedCase& c : kRejected) {
    SCOPED_TRACE(c.sql);
    try {
      ParseSelectStatement(c.sql);
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the other cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const ConversionError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(c.problem), std::string::npos) << message;
      // The blank after the number is part of the search; without it, an expected 2 would also be
      // found in "at character 29".
      EXPECT_NE(message.find("at character " + std::to_string(c.position) + " "), std::string::npos)
          << message;
      // The statement appears between double quotes without escaping, even when it contains double
      // quotes itself, as in a = "x".
      EXPECT_NE(message.find(std::string("\"") + c.sql + "\""), std::string::npos) << message;
    }
  }
}

// Conditions deep enough to overflow the stack of the recursive parser and
// evaluator are refused; the bounds leave room for any real filter.
TEST(SelectStatementTest, BoundsTheNestingAndLengthOfConditions) {
  auto repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  // Joins the given number of comparisons with AND; the loop starts at 1 because the first one is
  // already there. ANDs group to the left, so a chain without a single parenthesis still builds a
  // tree that deepens with each term, which is why length has a limit of its own.
  auto chain = [](int terms) {
    std::string out = "a = 1";
    for (int i = 1; i < terms; ++i) out += " AND a = 1";
    return out;
  };
  struct Case {
    std::string condition;
    const char* problem;  // nullptr when accepted
  };
  // The cases sit on both sides of each limit: 100 parentheses pass and 101 fail, 999 terms pass
  // and 1000 fail. NOT and "(" share one count, so 51 times "NOT (" makes 102 levels and is
  // refused. The cases of 20000 check that far larger input still ends in an ordinary error.
  const Case cases[] = {
      {repeat("(", 100) + "a = 1" + repeat(")", 100), nullptr},
      {repeat("(", 101) + "a = 1" + repeat(")", 101), "The condition is nested too deeply"},
      {repeat("NOT ", 100) + "a = 1", nullptr},
      {repeat("NOT (", 51) + "a = 1" + repeat(")", 51), "The condition is nested too deeply"},
      {chain(999), nullptr},
      {chain(1000), "The condition is too long"},
      {repeat("(", 20000) + "a = 1" + repeat(")", 20000), "The condition is nested too deeply"},
      {chain(20000), "The condition is too long"},
  };
  for (const Case& c : cases) {
    const std::string sql = "select a from t where " + c.condition;
    // Only the start goes into the trace, as the longest condition has nearly 200 000 characters.
    SCOPED_TRACE(sql.substr(0, 60));
    if (c.problem == nullptr) {
      EXPECT_NO_THROW(ParseSelectStatement(sql));
      continue;
    }
    try {
      ParseSelectStatement(sql);
      ADD_FAILURE() << "accepted";
    } catch (const ConversionError& error) {
      EXPECT_NE(std::string(error.what()).find(c.problem), std::string::npos) << error.what();
    }
  }
}

TEST(SelectStatementTest, KeepsTheOffsetsOfNamesForLaterErrors) {
  const SelectStatement statement =
      ParseSelectStatement("select  a ,[b] from  T where c = 1 order by d");
  // Must stop the test on a mismatch, because the next lines index into the columns.
  ASSERT_EQ(statement.columns.size(), 2u);
  EXPECT_EQ(statement.columns[0].offset, 8u);
  // Offsets are bytes counted from 0. A bracketed name starts at its bracket, so [b] gives 11 and
  // not 12.
  EXPECT_EQ(statement.columns[1].offset, 11u);
  EXPECT_EQ(statement.table.offset, 21u);
  // The root is the comparison c = 1 and its left child the column c, which stands at byte 29.
  EXPECT_EQ(statement.where.nodes[statement.where.nodes[statement.where.root].left].offset, 29u);
  EXPECT_EQ(statement.order_by[0].column.offset, 44u);
}

TEST(SelectStatementTest, CountsCharacterPositionsOverUtf8) {
  const std::string text = "a歌b";  // 'b' is at byte 4, character 3
  EXPECT_EQ(CharacterPosition(text, 0), 1u);
  EXPECT_EQ(CharacterPosition(text, 1), 2u);
  EXPECT_EQ(CharacterPosition(text, 4), 3u);
  // Byte 5 is the end of the text. It must be a valid argument, since errors about input that ends
  // too early point there.
  EXPECT_EQ(CharacterPosition(text, 5), 4u);
  EXPECT_EQ(DescribeStatementPosition(text, 4), "at character 3 of the select statement \"a歌b\"");
}

}  // namespace
}  // namespace ktvcat

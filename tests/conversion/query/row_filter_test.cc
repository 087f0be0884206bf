/*
 * Parses conditions from SQL text, binds them to a fixed set of columns and checks which rows they
 * let through. Filter wraps the condition in a select statement, and its resolver maps each column
 * name to a slot, which is the index of that column in the row given to Passes. A row gets through
 * only if the condition is true; false and unknown both hold it back. Comparisons between types
 * that do not fit raise a ConversionError while the filter is being built, before any row is seen.
 */
#include "conversion/query/row_filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "conversion/base/ascii.h"
#include "conversion/base/error.h"
#include "conversion/base/ole_date.h"

namespace ktvcat {
namespace {

// Two Long Integer columns "a" and "b" in slots 0 and 1, a Text column "t" in
// slot 2, a Large Number column "n" in slot 3 and a Date/Time column "d" in
// slot 4.
RowFilter Filter(const std::string& where, const Collation& collation) {
  // The filter keeps no reference to the statement.
  const SelectStatement statement = ParseSelectStatement("select a from x where " + where);
  // Names match regardless of ASCII case. The second argument is not needed here, and an unknown
  // name ends the construction with an error.
  const RowFilter::Resolver resolve = [](const std::string& name, size_t) {
    if (EqualsIgnoringAsciiCase(name, "a")) return BoundColumn{0, ColumnType::kLongInteger};
    if (EqualsIgnoringAsciiCase(name, "b")) return BoundColumn{1, ColumnType::kLongInteger};
    if (EqualsIgnoringAsciiCase(name, "t")) return BoundColumn{2, ColumnType::kText};
    if (EqualsIgnoringAsciiCase(name, "n")) return BoundColumn{3, ColumnType::kBigInt};
    if (EqualsIgnoringAsciiCase(name, "d")) return BoundColumn{4, ColumnType::kDateTime};
    throw ConversionError("unknown column " + name);
  };
  // The context supplies the file name, table name and statement text that error messages quote.
  // It has no part in deciding whether a row passes.
  return RowFilter(statement.where, resolve, collation,
                   SelectContext{"f.mdb", "x", statement.text});
}

// No value means NULL. The integer is then set to 0, which must not be mistaken for a real zero:
// is_null decides.
Value Long(std::optional<int64_t> integer) {
  Value value;
  value.type = ColumnType::kLongInteger;
  value.is_null = !integer.has_value();
  value.integer = integer.value_or(0);
  return value;
}

// Never NULL, so an empty argument gives an empty text, which is a different thing.
Value Text(std::string_view text) {
  Value value;
  value.type = ColumnType::kText;
  value.is_null = false;
  value.bytes = text;
  return value;
}

// Truth values as conditions: a=1 is true for 1, false for 0, unknown for NULL.
const std::optional<int64_t> kTrue = 1;
// Any known number other than 1 would make a=1 false.
const std::optional<int64_t> kFalse = 0;
// Comparing NULL with 1 gives neither true nor false.
const std::optional<int64_t> kUnknown = std::nullopt;

// One line of the truth table: the two inputs and whether the row gets through each of the four
// filters.
struct LogicCase {
  std::optional<int64_t> a;
  std::optional<int64_t> b;
  bool and_passes;
  bool or_passes;
  // Not simply the opposite of and_passes. For true and unknown the AND is unknown, its negation
  // is unknown too, and the row fails both filters.
  bool not_and_passes;
  // For false and unknown the OR is unknown, so here too both the condition and its negation
  // reject the row.
  bool not_or_passes;
};

// Three-valued logic: a row passes only when the condition is true.
const LogicCase kLogic[] = {
    {kTrue, kTrue, true, true, false, false},      {kTrue, kFalse, false, true, true, false},
    {kTrue, kUnknown, false, true, false, false},  {kFalse, kFalse, false, false, true, true},
    {kFalse, kUnknown, false, false, true, false}, {kUnknown, kUnknown, false, false, false, false},
    {kUnknown, kTrue, false, true, false, false},  {kUnknown, kFalse, false, false, true, false},
};

TEST(RowFilterTest, FollowsThreeValuedLogic) {
  const Collation collation(1033);
  // Each filter is built once and then used for every row, so a result must not depend on the rows
  // tested before it.
  const RowFilter and_filter = Filter("a=1 and b=1", collation);
  const RowFilter or_filter = Filter("a=1 or b=1", collation);
  const RowFilter not_and = Filter("not (a=1 and b=1)", collation);
  const RowFilter not_or = Filter("not (a=1 or b=1)", collation);
  for (const LogicCase& c : kLogic) {
    // The trace shows -9 where the operand is NULL.
    SCOPED_TRACE(std::to_string(c.a.value_or(-9)) + " " + std::to_string(c.b.value_or(-9)));
    // Rows follow the slot order of the resolver and may stop early, as long as the condition
    // reads none of the slots left out.
    const std::vector<Value> row = {Long(c.a), Long(c.b), Text("")};
    EXPECT_EQ(and_filter.Passes(row), c.and_passes);
    EXPECT_EQ(or_filter.Passes(row), c.or_passes);
    EXPECT_EQ(not_and.Passes(row), c.not_and_passes);
    EXPECT_EQ(not_or.Passes(row), c.not_or_passes);
  }
}

TEST(RowFilterTest, ComparesWithNullAsUnknownEitherWay) {
  const Collation collation(1033);
  const std::vector<Value> row = {Long(std::nullopt), Long(5), Text("x")};
  // Even a=a is unknown when a is NULL, and "not a=1" stays unknown instead of becoming true. The
  // last condition is the bare column, whose NULL is not true either.
  for (const char* where : {"a=1", "a<>1", "1<>a", "a=a", "a<b", "a>=b", "not a=1", "a"}) {
    SCOPED_TRACE(where);
    EXPECT_FALSE(Filter(where, collation).Passes(row));
  }
  // Unlike the comparisons, "is null" has a definite answer for a NULL, so it can let the row
  // through.
  EXPECT_TRUE(Filter("a is null", collation).Passes(row));
  EXPECT_FALSE(Filter("a is not null", collation).Passes(row));
  // The NOT applies to the whole of "b is null". With b = 5 that test is false, and its negation
  // is true.
  EXPECT_TRUE(Filter("b is not null and not b is null", collation).Passes(row));
}

TEST(RowFilterTest, EmptyConditionLetsEveryRowPass) {
  const Collation collation(1033);
  const RowFilter filter;
  EXPECT_TRUE(filter.empty());
  // With no condition no slot is read, so even a row without values will do.
  EXPECT_TRUE(filter.Passes(std::vector<Value>{}));
  EXPECT_FALSE(Filter("a=1", collation).empty());
}

TEST(RowFilterTest, ComparesTextByCollation) {
  const Collation collation(1033);
  const std::vector<Value> row = {Long(1), Long(2), Text("O'Brien")};
  // The doubled quote is SQL's way of writing one apostrophe inside a text. The difference in case
  // does not count.
  EXPECT_TRUE(Filter("t='o''brien'", collation).Passes(row));
  // The apostrophe is recorded after the text: "O'Brien" is just after "OBrien".
  EXPECT_FALSE(Filter("t='obrien'", collation).Passes(row));
  EXPECT_TRUE(Filter("t>'obrien'", collation).Passes(row));
  // "o" is the beginning of the stored text, and the shorter text sorts first.
  EXPECT_TRUE(Filter("t>'o'", collation).Passes(row));
  EXPECT_TRUE(Filter("t<'p'", collation).Passes(row));
  // The literal is split because b is a hexadecimal digit: written in one piece, the escape \xB6
  // would run on into "brien".
  EXPECT_FALSE(Filter("t='\xC3\xB6"
                      "brien'",
                      collation)
                   .Passes(row));  // ö is not o
}

// Large Numbers compare as exact integers, also beyond a double's 53 bits.
TEST(RowFilterTest, ComparesLargeNumbersExactly) {
  const Collation collation(1033);
  // As a double this number would round to 2^53, and the equality with 9007199254740992 tested
  // below would wrongly hold.
  Value big = Long(9007199254740993);  // 2^53 + 1
  // Long marks the value as a Long Integer, which is too narrow for this number, so the type is
  // replaced.
  big.type = ColumnType::kBigInt;
  const std::vector<Value> row = {Long(1), Long(2), Text("x"), big};
  // The last literal has the magnitude 2^63, one more than INT64_MAX, and so fits 64 bits only
  // together with its minus sign. "n > a" compares two integer columns of different width.
  for (const char* where : {"n = 9007199254740993", "n > 9007199254740992", "n <> 9007199254740992",
                            "n < 9223372036854775807", "n > a", "n > -9223372036854775808"}) {
    SCOPED_TRACE(where);
    EXPECT_TRUE(Filter(where, collation).Passes(row));
  }
  for (const char* where : {"n = 9007199254740992", "n < 9007199254740993", "n = a"}) {
    SCOPED_TRACE(where);
    EXPECT_FALSE(Filter(where, collation).Passes(row));
  }
}

// Date literals compare with Date/Time columns by their OLE dates.
TEST(RowFilterTest, ComparesDatesWithDateLiterals) {
  const Collation collation(1033);
  Value date;
  date.type = ColumnType::kDateTime;
  date.is_null = false;
  // Noon adds half a day to the date's whole number, so the value lies strictly between midnight
  // of 4 June and midnight of 5 June.
  date.real = OleDateFromCivil(CivilDateTime{2026, 6, 4, 12, 0, 0});
  // The Long in slot 3 only fills the place of "n" so that the date lands in slot 4.
  const std::vector<Value> row = {Long(1), Long(2), Text("x"), Long(0), date};
  // A literal without a time means midnight, hence d > #2026-06-04#. In the slash form the month
  // comes first, 12:00 PM is noon, and the literal may also stand on the left.
  for (const char* where : {"d > #2026-06-04#", "d < #2026-06-05#", "d = #6/4/2026 12:00:00#",
                            "d = #2026-06-04 12:00 PM#", "d >= #6/4/2026 11:59#",
                            "d <> #2026-06-04#", "#2026-01-01# < d"}) {
    SCOPED_TRACE(where);
    EXPECT_TRUE(Filter(where, collation).Passes(row));
  }
  for (const char* where : {"d < #2026-06-04#", "d = #2026-06-04#", "d > #6/4/2026 12:00:01#"}) {
    SCOPED_TRACE(where);
    EXPECT_FALSE(Filter(where, collation).Passes(row));
  }
  try {
    // No row is needed: building the filter already has to throw. If it does not, the next line
    // records the failure.
    Filter("t > #2026-06-04#", collation);
    ADD_FAILURE() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_NE(
        std::string(error.what()).find("column \"t\" (Text) compared with the date #2026-06-04#"),
        std::string::npos)
        << error.what();
  }
}

TEST(RowFilterTest, NamesTheMismatchAndWhereItIs) {
  const Collation collation(1033);
  try {
    // The fault is in the second half of the AND, so both sides must be checked during
    // construction, whatever the first half would give.
    Filter("a=1 and t = 2", collation);
    ADD_FAILURE() << "no error";
  } catch (const ConversionError& error) {
    // Positions count from 1 in the whole statement, not in the condition: "select a from x where
    // " takes 22 characters, and the = between t and 2 is the 33rd. The message points at the
    // operator, not at the column.
    EXPECT_STREQ(error.what(),
                 "Data type mismatch in criteria expression. In table \"x\" of \"f.mdb\": column "
                 "\"t\" (Text) compared with the number 2 at character 33 of the select "
                 "statement \"select a from x where a=1 and t = 2\".");
  }
}

}  // namespace
}  // namespace ktvcat

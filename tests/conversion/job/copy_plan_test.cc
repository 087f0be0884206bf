/*
 * Holds the copy plan's statements against its column descriptions, so that the two cannot drift
 * apart. For each entry the create statement is run in SQLite, the selects are parsed by the
 * converter's own parser and the insert is taken apart as text, and the names found are compared
 * with the entry's fields. Other tests fix the exact spelling of some statements and the column
 * roles that the copiers and the comparison look up. A change to a table in the plan usually has
 * to be made in its statements and its columns together.
 */
#include "conversion/job/copy_plan.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/base/ascii.h"
#include "conversion/query/select_statement.h"
#include "conversion/sqlite/sqlite_database.h"
#include "scratch_folder.h"
#include "sqlite_reader.h"

namespace ktvcat {
namespace {

using test_support::QueryTyped;
using test_support::Rows;
using test_support::ScratchFolder;

// The filled columns of `entry` in order, by one of their spellings.
std::vector<std::string> Filled(const PlanEntry& entry, std::string_view PlanColumn::*spelling) {
  std::vector<std::string> names;
  for (const PlanColumn& column : entry.columns) {
    // A column without a source is one the copy does not fill. The caller picks the spelling to
    // collect, as source and insert may differ in case.
    if (!column.source.empty()) names.emplace_back(column.*spelling);
  }
  return names;
}

// The pieces of "a,b ,c " split at the commas, blanks around each removed.
std::vector<std::string> SplitList(std::string_view list) {
  std::vector<std::string> pieces;
  while (true) {
    // Without a comma left, find gives npos and substr then takes the whole rest, so the last
    // piece needs no case of its own.
    const size_t comma = list.find(',');
    std::string_view piece = list.substr(0, comma);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    // Empty pieces are kept: "a,,b" gives three pieces and an empty list gives one. A doubled
    // comma in a statement therefore shows up as a mismatch.
    pieces.emplace_back(piece);
    if (comma == std::string_view::npos) return pieces;
    list.remove_prefix(comma + 1);
  }
}

TEST(CopyPlanTest, CreateStatementsAreKeptVerbatimAndDeclareThePlansColumns) {
  ScratchFolder folder;
  const std::string path = folder.File("plan.db");
  Rows expected;
  {
    SqliteDatabase db(path);
    for (const PlanEntry& entry : CopyPlan()) {
      db.Execute(entry.create_statement);
      std::vector<std::string> targets;
      for (const PlanColumn& column : entry.columns) targets.emplace_back(column.target);
      // Asks SQLite for the columns of the table just made, so the plan is compared with what the
      // statement really declares, order included.
      EXPECT_EQ(db.ResultColumnNames("select * from " + std::string(entry.target_table)), targets)
          << entry.target_table;
      // QueryTyped puts the storage type before each value, hence the "text:" in the expected
      // rows.
      expected.push_back({"text:" + std::string(entry.target_table),
                          "text:" + std::string(entry.create_statement)});
    }
  }
  // SQLite stores each table's definition as text, so the file itself shows whether the statement
  // arrived unchanged. The tables are expected in the order the plan creates them.
  EXPECT_EQ(QueryTyped(path, "select name, sql from sqlite_master where type = 'table'"), expected);
  const std::vector<std::string> names = {
      "S_Code",  "S_NAME",      "SR_Num",      "SR_Num2",    "S_Singer1", "S_Singer2",   "L_CODE",
      "ST_Code", "S_WORDCOUNT", "S_INPUTCODE", "S_CopyDest", "S_COUNT",   "S_INPUTDATE", "S_IFNEW"};
  // The hot list must have the same columns as the songs, in the same order.
  for (PlanTable table : {PlanTable::kSongs, PlanTable::kHotSongs}) {
    std::vector<std::string> targets;
    for (const PlanColumn& column : PlanEntryFor(table).columns)
      targets.emplace_back(column.target);
    EXPECT_EQ(targets, names);
  }
}

// A code constraint is the create statement's last item, and the table's only
// index: SQLite lists just the index it makes for it.
TEST(CopyPlanTest, ACodeConstraintEndsTheCreateStatementAndIsTheTablesOnlyIndex) {
  for (const PlanEntry& entry : CopyPlan()) {
    SCOPED_TRACE(entry.label);
    // Lookup tables have no code constraint, and every other table must have one.
    EXPECT_EQ(entry.code_constraint.empty(), entry.kind == TableKind::kLookup);
    if (entry.code_constraint.empty()) continue;
    const PlanColumn* code = entry.ColumnOf(ColumnRole::kCode);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(entry.code_constraint, "UNIQUE(" + std::string(code->target) + ")");
    EXPECT_TRUE(entry.create_statement.ends_with("," + std::string(entry.code_constraint) + ")"));
    // A new database in memory for each entry, so only this table's index can be found.
    SqliteDatabase db(":memory:");
    db.Execute(entry.create_statement);
    SqliteStatement indexes = db.Prepare("select name, origin from pragma_index_list('" +
                                         std::string(entry.target_table) + "')");
    ASSERT_TRUE(indexes.Step());
    // SQLite itself names the index behind a UNIQUE constraint this way, and the origin "u" says
    // that it came from such a constraint and not from a CREATE INDEX.
    EXPECT_EQ(indexes.ColumnText(0), "sqlite_autoindex_" + std::string(entry.target_table) + "_1");
    EXPECT_EQ(indexes.ColumnText(1), "u");
    EXPECT_FALSE(indexes.Step());
  }
}

TEST(CopyPlanTest, SelectsNameExactlyThePlansTableColumnsFilterAndOrder) {
  for (const PlanEntry& entry : CopyPlan()) {
    SCOPED_TRACE(entry.label);
    // Parsing instead of comparing text leaves blanks and layout free. Only the names, the filter
    // and the order count here.
    const SelectStatement select = ParseSelectStatement(entry.select);
    EXPECT_EQ(select.table.name, entry.source_table);
    std::vector<std::string> columns;
    for (const NameRef& column : select.columns) columns.push_back(column.name);
    EXPECT_EQ(columns, Filled(entry, &PlanColumn::source));

    std::vector<std::string> filter_columns;
    // The filter is a list of nodes. Only those naming a column matter here, and a column used
    // twice would have to be listed twice.
    for (const ConditionNode& node : select.where.nodes) {
      if (node.kind == ConditionNode::Kind::kColumn) filter_columns.push_back(node.text);
    }
    EXPECT_EQ(filter_columns,
              std::vector<std::string>(entry.filter_columns.begin(), entry.filter_columns.end()));
    EXPECT_EQ(select.where.empty(), entry.filter.empty());

    // Asserted, because the loop indexes both lists by the same number.
    ASSERT_EQ(select.order_by.size(), entry.order.size());
    for (size_t k = 0; k < entry.order.size(); ++k) {
      EXPECT_EQ(select.order_by[k].column.name, entry.order[k].column);
      EXPECT_EQ(select.order_by[k].descending, entry.order[k].descending);
    }

    // The same select without its order: the filter as pasted, then the order.
    const std::string where = entry.filter.empty() ? "" : " where " + std::string(entry.filter);
    EXPECT_TRUE(entry.select_in_storage_order.ends_with(" from " + std::string(entry.source_table) +
                                                        where));
    // One select is the beginning of the other, so both read the same columns and rows and differ
    // only in the order.
    EXPECT_TRUE(entry.select.starts_with(entry.select_in_storage_order));
    const std::string_view rest = entry.select.substr(entry.select_in_storage_order.size());
    EXPECT_EQ(rest.empty(), entry.order.empty()) << rest;
    if (!rest.empty()) {
      EXPECT_TRUE(rest.starts_with(" order by ")) << rest;
    }
    const SelectStatement unordered = ParseSelectStatement(entry.select_in_storage_order);
    EXPECT_TRUE(unordered.order_by.empty());
    // The plain form must also parse by itself, with no column lost.
    EXPECT_EQ(unordered.columns.size(), select.columns.size());
  }
}

TEST(CopyPlanTest, InsertsFillThePlansColumnsOneParameterEach) {
  for (const PlanEntry& entry : CopyPlan()) {
    SCOPED_TRACE(entry.label);
    const std::string_view insert = entry.insert;
    const std::string prefix = "insert into ";
    ASSERT_TRUE(insert.starts_with(prefix));
    const size_t open = insert.find(" (");
    // This separator is 10 characters long, which is where the 10 in the parameter list's offset
    // below comes from.
    const size_t values = insert.find(") values (");
    ASSERT_NE(open, std::string_view::npos);
    ASSERT_NE(values, std::string_view::npos);
    ASSERT_TRUE(insert.ends_with(")"));
    // Case is ignored because the statements spell some tables differently: the songs are inserted
    // into "ok_song" while the table is Ok_Song.
    EXPECT_TRUE(EqualsIgnoringAsciiCase(insert.substr(prefix.size(), open - prefix.size()),
                                        entry.target_table));
    // Starts two characters after the blank, past the opening parenthesis, and stops before the
    // closing one. From "(l_code,l_name )" the names are l_code and l_name.
    const std::vector<std::string> names = SplitList(insert.substr(open + 2, values - open - 2));
    EXPECT_EQ(names, Filled(entry, &PlanColumn::insert));
    // Leaves out the closing parenthesis at the very end. What remains is like "?,? ", and
    // SplitList removes the blank.
    const std::string_view parameters = insert.substr(values + 10, insert.size() - values - 10 - 1);
    EXPECT_EQ(SplitList(parameters), std::vector<std::string>(names.size(), "?"));
    for (const PlanColumn& column : entry.columns) {
      // A column is either read and inserted or neither. With only one of the two, the values
      // would no longer line up with the parameters.
      EXPECT_EQ(column.source.empty(), column.insert.empty()) << column.target;
      if (!column.insert.empty()) {
        EXPECT_TRUE(EqualsIgnoringAsciiCase(column.insert, column.target)) << column.target;
      }
    }
  }
}

// The statements as the copiers have always spelled them: each list's last
// comma made a blank.
TEST(CopyPlanTest, StatementsAreSpelledAsEver) {
  const PlanEntry& language = PlanEntryFor(PlanTable::kLanguages);
  EXPECT_EQ(language.insert, "insert into OK_Language (l_code,l_name ) values (?,? )");
  EXPECT_EQ(language.select, "select l_code,l_name  from OK_Language");
  const PlanEntry& singer = PlanEntryFor(PlanTable::kSingers);
  EXPECT_EQ(singer.select,
            "select SR_NUM,SR_NAME,SR_WORDCOUNT,SR_INPUTCOdE,SR_IFSHOW,SR_SEX,SR_SEXNAME,SR_ORDER,"
            "SRT_CODE  from OK_Songer where  SR_IfShow=1 order by SR_ORDER,SR_NAME ");
  EXPECT_EQ(singer.insert,
            "insert into OK_Songer (SR_NUM,SR_NAME,SR_WORDCOUNT,SR_INPUTCOdE,SR_IFSHOW,SR_SEX,"
            "SR_SEXNAME,SR_ORDER,SRT_CODE ) values (?,?,?,?,?,?,?,?,? )");
  EXPECT_EQ(PlanEntryFor(PlanTable::kSongs).insert,
            "insert into ok_song (S_Code,S_NAME,SR_Num,SR_Num2,S_Singer1,S_Singer2,L_CODE,ST_Code,"
            "S_WORDCOUNT,S_INPUTCODE,S_CopyDest,S_COUNT,S_INPUTDATE,S_IFNEW ) values "
            "(?,?,?,?,?,?,?,?,?,?,?,?,?,? )");
  // The first 26 characters reach just into the column list, enough to fix the table's spelling.
  // The columns themselves are compared in the test of the inserts.
  EXPECT_EQ(PlanEntryFor(PlanTable::kHotSongs).insert.substr(0, 26), "insert into Ok_Song_Hot (S");
}

TEST(CopyPlanTest, RolesAreWhereTheirReadersExpectThem) {
  ASSERT_EQ(CopyPlan().size(), static_cast<size_t>(kCopyPlanSize));
  std::set<std::string_view> labels;
  for (const PlanEntry& entry : CopyPlan()) {
    SCOPED_TRACE(entry.label);
    // Compares addresses: looking an entry up must give the plan's own object, not a copy or
    // another entry.
    EXPECT_EQ(&PlanEntryFor(entry.table), &entry);
    // Inserting into the set reports false for a label that is already there.
    EXPECT_TRUE(labels.insert(entry.label).second) << "labels tell the entries apart";
    EXPECT_FALSE(entry.description.empty());
    // Every table leads with its code and name (the comparison reads them so).
    ASSERT_GE(entry.columns.size(), 2u);
    EXPECT_EQ(entry.columns[0].role, ColumnRole::kCode);
    EXPECT_EQ(entry.columns[1].role, ColumnRole::kName);
    EXPECT_EQ(entry.ColumnOf(ColumnRole::kCode), &entry.columns[0]);
    // The progress text ends with the row's name; every piece is a filled column.
    ASSERT_FALSE(entry.progress_columns.empty());
    EXPECT_TRUE(EqualsIgnoringAsciiCase(entry.progress_columns.back(),
                                        entry.ColumnOf(ColumnRole::kName)->source));
    for (std::string_view name : entry.progress_columns) {
      // Each name must match the source of some filled column in any case of letters, since
      // progress text can only be made from values that were read.
      bool found = false;
      for (const PlanColumn& column : entry.columns) {
        found = found || (!column.source.empty() && EqualsIgnoringAsciiCase(column.source, name));
      }
      EXPECT_TRUE(found) << name;
    }
    // A song table computes its flag, the last filled column, from the input date.
    const PlanColumn* flag = entry.ColumnOf(ColumnRole::kNewSongFlag);
    EXPECT_EQ(flag != nullptr, entry.kind == TableKind::kSong);
    if (flag != nullptr) {
      // Being last in the table and filled, the flag also takes the last parameter of the insert.
      EXPECT_EQ(flag, &entry.columns.back());
      EXPECT_NE(entry.ColumnOf(ColumnRole::kInputDate), nullptr);
      EXPECT_FALSE(flag->source.empty());
    }
  }
  const PlanEntry& songs = PlanEntryFor(PlanTable::kSongs);
  int singers = 0;
  // The comparison adds 1 for each column with the singer role and 0 for the others, as a song has
  // two singer columns.
  for (const PlanColumn& column : songs.columns) singers += column.role == ColumnRole::kSinger;
  EXPECT_EQ(singers, 2);
  EXPECT_NE(songs.ColumnOf(ColumnRole::kLanguage), nullptr);
  EXPECT_NE(songs.ColumnOf(ColumnRole::kSongType), nullptr);
  // The third column is in the table but has no source, so neither the select nor the insert names
  // it.
  EXPECT_TRUE(PlanEntryFor(PlanTable::kSingers).columns[2].source.empty())
      << "the photo stays NULL";
}

}  // namespace
}  // namespace ktvcat

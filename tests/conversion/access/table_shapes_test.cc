// The shapes that valid files written through the database engine hold, as
// mdbgen writes them: a stale row count, a deleted column's bytes left in the
// rows, columns added after rows were written, the trailing variable-column
// count, rows moved to another page, pages full of identical rows, column
// numbers that differ from the columns' places. Each reads as the rows the
// table holds (what libmdb reads too), through AccessDatabase.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "conversion/access/access_database.h"
#include "conversion/access/render.h"
#include "conversion/base/error.h"
#include "mdbgen/mdb_writer.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

using mdbgen::ColumnKind;
using nlohmann::json;

// Every row of `table`, each rendered as its values joined by '|'.
std::vector<std::string> ReadRows(AccessDatabase& db, const std::string& table) {
  auto t = db.OpenTable(table);
  // Asks for all columns by their place in the table's own list, so the fields of a rendered row
  // come in the same order as the names that ColumnNames returns.
  std::vector<int> wanted(t->columns().size());
  for (size_t i = 0; i < wanted.size(); ++i) wanted[i] = static_cast<int>(i);
  std::vector<std::string> rows;
  std::vector<Value> values;
  // Runs to the end of the table on purpose: a stale row count is recorded only by a read that
  // finishes, so callers must ask for StaleRowCounts afterwards. Damage leaves this loop as a
  // ConversionError, not as a short list.
  while (t->ReadRow(wanted, &values)) {
    std::string row;
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) row += '|';
      // A null adds nothing, but its separator stays, so the values 1 and null give "1|" and the
      // fields keep their places.
      if (!values[i].is_null) AppendRenderedValue(values[i], &row);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> ColumnNames(AccessDatabase& db, const std::string& table) {
  std::vector<std::string> names;
  const auto t = db.OpenTable(table);
  for (const ColumnInfo& c : t->columns()) names.push_back(c.name);
  return names;
}

// One table to write and what must be read back from it. The number of entries in `rows` is also
// the count that a stale-count report must give as found.
struct ShapeCase {
  const char* name;
  mdbgen::TableSpec table;
  std::vector<std::string> columns;  // as libmdb lists them
  std::vector<std::string> rows;     // in any order (moved rows come where they lie now)
  // The stale count that the read must report as recorded; left empty, the read must report none
  // at all.
  std::optional<int64_t> stale_recorded{};
};

mdbgen::ColumnSpec Long(const char* name) {
  return {.name = name, .kind = ColumnKind::kLongInteger};
}

// The ids start at 1 and match the row numbers that the moved and deleted lists below use:
// deleting rows 2 and 6 of Numbered(6) leaves the ids 1, 3, 4 and 5.
std::vector<std::vector<json>> Numbered(int rows) {
  std::vector<std::vector<json>> out;
  for (int i = 1; i <= rows; ++i) out.push_back({i, "name " + std::to_string(i)});
  return out;
}
// What ReadRows gives for Numbered(rows), such as "3|name 3" for the third row; the two helpers
// and the '|' format have to change together.
std::vector<std::string> NumberedRendered(int rows) {
  std::vector<std::string> out;
  for (int i = 1; i <= rows; ++i) out.push_back(std::to_string(i) + "|name " + std::to_string(i));
  return out;
}

std::vector<ShapeCase> Cases() {
  const std::vector<mdbgen::ColumnSpec> id_name = {
      Long("id"), {.name = "name", .kind = ColumnKind::kText, .size = 40}};
  const mdbgen::IndexSpec primary{.name = "PrimaryKey", .columns = {"id"}, .primary = true};
  std::vector<ShapeCase> cases;

  // The 8 stands twice: recorded_rows writes it into the definition, and the last field expects it
  // to be reported next to the 9 rows found.
  cases.push_back({"stale count below the rows, backed by the primary key",
                   {"t", id_name, Numbered(9), {primary}, {.recorded_rows = 8}},
                   {"id", "name"},
                   NumberedRendered(9),
                   8});
  cases.push_back({"stale count above the rows, backed by two indexes",
                   {"t",
                    id_name,
                    Numbered(7),
                    {primary, {.name = "id2", .columns = {"id"}}},
                    {.recorded_rows = 30}},
                   {"id", "name"},
                   NumberedRendered(7),
                   30});
  // The empty braces are the index list: with no index to confirm the 300 rows, only the table's
  // pages can show that 264 is stale.
  cases.push_back({"stale count of a table without indexes, backed by its pages",
                   {"t", id_name, Numbered(300), {}, {.recorded_rows = 264}},
                   {"id", "name"},
                   NumberedRendered(300),
                   264});

  // oudream/wwwroot's SEARCH.MDB: four Long columns, a fifth deleted.
  cases.push_back({"a deleted fixed column's bytes stay in the rows",
                   {"search",
                    {Long("id"),
                     Long("sela"),
                     Long("selb"),
                     Long("selc"),
                     {.name = "gone", .kind = ColumnKind::kLongInteger, .deleted = true}},
                    {{1, 28, 20, 22, 18}, {2, 3, 4, 5, 6}}},
                   {"id", "sela", "selb", "selc"},
                   {"1|28|20|22", "2|3|4|5"}});
  // The written rows still carry a value for the deleted column, text in the first and null in the
  // second. If its place among the variable columns were ignored, "dropped" could come back as the
  // name.
  cases.push_back({"a deleted text column between two live ones",
                   {"t",
                    {Long("id"),
                     {.name = "old", .kind = ColumnKind::kText, .size = 20, .deleted = true},
                     {.name = "name", .kind = ColumnKind::kText, .size = 20}},
                    {{1, "dropped", "kept"}, {2, nullptr, "also"}}},
                   {"id", "name"},
                   {"1|kept", "2|also"}});

  // A table of Yes/No columns with one inserted after the rows were written.
  cases.push_back(
      {"Yes/No and Long columns added after rows were written",
       {"flags",
        {{.name = "a", .kind = ColumnKind::kBoolean},
         {.name = "b", .kind = ColumnKind::kBoolean},
         {.name = "c", .kind = ColumnKind::kBoolean, .added_after_row = 2},
         {.name = "n", .kind = ColumnKind::kLongInteger, .added_after_row = 2}},
        {{true, false, nullptr, nullptr}, {false, true, false, nullptr}, {true, true, true, 7}}},
       {"a", "b", "c", "n"},
       {"-1|0|0|", "0|-1|0|", "-1|-1|-1|7"}});
  // Row 1 is older than the column and reads as null, hence "1|". The Yes/No column of the case
  // above differs: in rows older than it, it reads as 0.
  cases.push_back({"a text column added after rows were written",
                   {"t",
                    {Long("id"), {.name = "note", .kind = ColumnKind::kText, .added_after_row = 1}},
                    {{1, nullptr}, {2, "later"}}},
                   {"id", "note"},
                   {"1|", "2|later"}});

  // Neither column is of variable length, so the count is 0, and its bytes at the row's end must
  // not be taken for column data.
  cases.push_back({"fixed-only rows that end with a variable-column count of 0",
                   {"t",
                    {Long("id"), {.name = "yes", .kind = ColumnKind::kBoolean}},
                    {{1, true}, {2, false}, {3, false}},
                    {},
                    {.trailing_variable_count = true}},
                   {"id", "yes"},
                   {"1|-1", "2|0", "3|0"}});

  // Moves the first, a middle and the last row. Each must be read once, not both through its
  // pointer and where it now lies; a second reading would show as an extra row in the comparison.
  cases.push_back({"rows moved to another page behind a 0x4000 pointer",
                   {"t", id_name, Numbered(40), {primary}, {.moved_rows = {1, 17, 40}}},
                   {"id", "name"},
                   NumberedRendered(40)});
  // zpp360/ponray_fx's t_program: an older copy of row 9 that no pointer
  // reaches; libmdb and mdb-reader read it as a 41st row, a second id 9.
  cases.push_back({"a moved row's older copy that no pointer reaches is left out",
                   {"t",
                    id_name,
                    Numbered(40),
                    {primary},
                    {.moved_rows = {3, 9}, .orphaned_moved_rows = {{9, "name 9 before"}}}},
                   {"id", "name"},
                   NumberedRendered(40)});
  cases.push_back({"rows moved to a later place on their own page",
                   {"t", id_name, Numbered(12), {primary}, {.moved_within_page_rows = {2, 11}}},
                   {"id", "name"},
                   NumberedRendered(12)});
  // No stale count is expected here, so the definition has to agree with the 4 rows left, not with
  // the 6 written.
  cases.push_back({"deleted rows are no rows",
                   {"t", id_name, Numbered(6), {primary}, {.deleted_rows = {2, 6}}},
                   {"id", "name"},
                   {"1|name 1", "3|name 3", "4|name 4", "5|name 5"}});
  cases.push_back(
      {"every row of a page moved, and a stale count",
       {"t", id_name, Numbered(5), {primary}, {.recorded_rows = 4, .moved_rows = {1, 2, 3, 4, 5}}},
       {"id", "name"},
       NumberedRendered(5),
       4});

  // ponray_fx's t_test_param: pages full of the same rows, byte-identical.
  {
    // No index, since all 900 rows share the id 7. Equal contents must not pass for a page read
    // twice: dropping even one repeat makes the lists differ.
    mdbgen::TableSpec same{"same", id_name, {}};
    std::vector<std::string> rendered;
    for (int i = 0; i < 900; ++i) {
      same.rows.push_back({7, "the same parameter list"});
      rendered.push_back("7|the same parameter list");
    }
    cases.push_back({"pages full of identical rows", same, {"id", "name"}, rendered});
  }

  // Values are written in the order of the specs, (late, id, name), but read in the order of the
  // numbers 0, 1, 2: the row "x", 1, "one" comes back as "1|one|x".
  cases.push_back({"column numbers that differ from their places",
                   {"t",
                    {{.name = "late", .kind = ColumnKind::kText, .size = 20, .number = 2},
                     {.name = "id", .kind = ColumnKind::kLongInteger, .number = 0},
                     {.name = "name", .kind = ColumnKind::kText, .size = 20, .number = 1}},
                    {{"x", 1, "one"}, {nullptr, 2, "two"}}},
                   {"id", "name", "late"},  // in number order, as libmdb lists them
                   {"1|one|x", "2|two|"}});
  return cases;
}

TEST(TableShapesTest, ValidShapesReadAsTheRowsTheTableHolds) {
  test_support::ScratchFolder folder;
  for (const ShapeCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Every case reuses this path; `db` lives inside the try block, so it is gone before the next
    // case writes the file again.
    const std::string path = folder.File("shape.mdb");
    mdbgen::WriteDatabase({.tables = {c.table}}, path);
    try {
      AccessDatabase db(path);
      EXPECT_EQ(ColumnNames(db, c.table.name), c.columns);
      std::vector<std::string> rows = ReadRows(db, c.table.name);
      std::vector<std::string> expected = c.rows;
      // Moved rows come in storage order, so both lists are sorted; repeats are kept, and a row
      // lost or read twice still fails.
      std::sort(rows.begin(), rows.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(rows, expected);
      // Must follow ReadRows, which reads the table to its end; before that the list would be
      // empty even for a stale count.
      const std::vector<StaleTableCount> stale = db.StaleRowCounts();
      if (c.stale_recorded) {
        // Guards the stale[0] accesses below, which need an entry; a failure here ends the test,
        // later shapes included, while the EXPECT checks let the loop go on.
        ASSERT_EQ(stale.size(), 1u);
        EXPECT_EQ(stale[0].table, c.table.name);
        EXPECT_EQ(stale[0].recorded, *c.stale_recorded);
        EXPECT_EQ(stale[0].found, static_cast<int64_t>(c.rows.size()));
      } else {
        EXPECT_TRUE(stale.empty());
      }
    } catch (const ConversionError& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

}  // namespace
}  // namespace ktvcat

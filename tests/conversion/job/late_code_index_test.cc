// A song table indexed after its rows: the same file as the table made with
// its constraint and filled row by row, the constraint still in force, and a
// duplicate code traced to the row that the constraint would have refused.

#include "conversion/job/late_code_index.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/job/copy_plan.h"
#include "conversion/sqlite/sqlite_database.h"
#include "scratch_folder.h"
#include "sqlite_reader.h"

namespace ktvcat {
namespace {

using test_support::QueryTyped;
using test_support::Rows;
using test_support::ScratchFolder;

// Inserts one row per code with the entry's own insert ("" binds NULL), with
// values of every storage class the copier gives.
void InsertRows(SqliteDatabase& db, const PlanEntry& entry, const std::vector<std::string>& codes) {
  db.BeginTransaction();
  SqliteStatement insert = db.Prepare(entry.insert);
  for (size_t i = 0; i < codes.size(); ++i) {
    const std::string number = std::to_string(i % 17);
    const std::string name = "song " + std::to_string(i * 7919 % 1009);
    for (int column = 1; column <= 13; ++column) {
      insert.BindText(column, column == 1                   ? std::string_view(codes[i])
                              : column == 2 || column == 10 ? std::string_view(name)
                              : column >= 7 && column <= 9  ? std::string_view(number)
                                                            : std::string_view());
    }
    insert.BindInt64(14, static_cast<int64_t>(i % 2));
    insert.Run();
  }
  db.CommitTransaction();
}

// Codes in no order, as the song tables meet them, some of them empty (NULL).
std::vector<std::string> ScatteredCodes(int count) {
  std::vector<std::string> codes;
  for (int i = 0; i < count; ++i) {
    codes.push_back(i % 97 == 5 ? "" : "S" + std::to_string(i * 7919 % 100003));
  }
  return codes;
}

// The table made with its constraint and filled row by row.
void WriteRowByRow(const std::string& path, const PlanEntry& entry,
                   const std::vector<std::string>& codes) {
  SqliteDatabase db(path, SqliteWriteMode::kPrivateFile);
  db.Execute(entry.create_statement);
  InsertRows(db, entry, codes);
  db.Close();
}

// The same table made without it, filled, then indexed.
void WriteLate(const std::string& path, const PlanEntry& entry,
               const std::vector<std::string>& codes) {
  const std::optional<LateCodeIndex> late = LateCodeIndex::For(entry);
  ASSERT_TRUE(late.has_value());
  SqliteDatabase db(path, SqliteWriteMode::kPrivateFile);
  db.Execute(late->create_without_index());
  InsertRows(db, entry, codes);
  late->Build(db);
  db.Close();
}

// What a reader of the file sees of `table`: its schema rows, its indexes,
// every row with rowid, type and value, and the index's entries in order.
std::vector<Rows> Content(const std::string& path, const std::string& table) {
  return {
      QueryTyped(path, "select type, name, tbl_name, sql from sqlite_schema order by rowid"),
      QueryTyped(path, "select * from pragma_index_list('" + table + "')"),
      QueryTyped(path, "select * from pragma_index_xinfo('sqlite_autoindex_" + table + "_1')"),
      QueryTyped(path, "select rowid, typeof(S_Code), * from \"" + table + "\" order by rowid"),
      QueryTyped(path, "select S_Code, rowid from \"" + table + "\" indexed by sqlite_autoindex_" +
                           table + "_1 where S_Code is not null order by S_Code"),
      QueryTyped(path, "pragma integrity_check"),
  };
}

TEST(LateCodeIndexTest, OnlyTheSongTablesAreIndexedLateWithTheirColumnsDeclaredAlike) {
  for (const PlanEntry& entry : CopyPlan()) {
    SCOPED_TRACE(entry.label);
    const std::optional<LateCodeIndex> late = LateCodeIndex::For(entry);
    ASSERT_EQ(late.has_value(), entry.kind == TableKind::kSong);
    if (!late) continue;
    EXPECT_EQ(late->table(), entry.target_table);
    SqliteDatabase with(":memory:");
    with.Execute(entry.create_statement);
    SqliteDatabase without(":memory:");
    without.Execute(late->create_without_index());
    const std::string columns =
        "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo('" +
        std::string(entry.target_table) + "')";
    SqliteStatement a = with.Prepare(columns);
    SqliteStatement b = without.Prepare(columns);
    int count = 0;
    while (a.Step()) {
      ASSERT_TRUE(b.Step());
      for (int k = 0; k < 6; ++k) EXPECT_EQ(a.ColumnText(k), b.ColumnText(k)) << "column " << count;
      ++count;
    }
    EXPECT_FALSE(b.Step());
    EXPECT_EQ(count, static_cast<int>(entry.columns.size()));
    // No index of its own: the rows go in without one.
    SqliteStatement indexes = without.Prepare("SELECT count(*) FROM pragma_index_list('" +
                                              std::string(entry.target_table) + "')");
    ASSERT_TRUE(indexes.Step());
    EXPECT_EQ(indexes.ColumnInt64(0), 0);
  }
}

TEST(LateCodeIndexTest, TheFileHoldsWhatTheConstraintFilledRowByRowGives) {
  ScratchFolder folder("late-code-index");
  const std::vector<std::string> codes = ScatteredCodes(20000);
  for (const PlanTable table : {PlanTable::kSongs, PlanTable::kHotSongs}) {
    const PlanEntry& entry = PlanEntryFor(table);
    SCOPED_TRACE(entry.label);
    const std::string row_by_row = folder.File(std::string(entry.label) + "-rows.db");
    const std::string late = folder.File(std::string(entry.label) + "-late.db");
    WriteRowByRow(row_by_row, entry, codes);
    WriteLate(late, entry, codes);
    const std::vector<Rows> expected = Content(row_by_row, std::string(entry.target_table));
    EXPECT_EQ(Content(late, std::string(entry.target_table)), expected);
    EXPECT_EQ(expected[3].size(), codes.size());
    EXPECT_EQ(expected[5], (Rows{{"text:ok"}}));
  }
}

TEST(LateCodeIndexTest, TheBuiltIndexKeepsTheConstraintInForce) {
  ScratchFolder folder("late-code-index");
  const std::string path = folder.File("late.db");
  WriteLate(path, PlanEntryFor(PlanTable::kSongs), {"A", "B", ""});
  SqliteDatabase db(path, SqliteWriteMode::kPrivateFile);
  try {
    InsertRows(db, PlanEntryFor(PlanTable::kSongs), {"B"});
    ADD_FAILURE() << "a second B was accepted";
  } catch (const UniqueConstraintError& error) {
    EXPECT_STREQ(error.what(), "UNIQUE constraint failed: Ok_Song.S_Code");
  }
}

struct DuplicateCase {
  std::vector<std::string> codes;  // "" is NULL
  int64_t first_refused;           // 0: none
};

TEST(LateCodeIndexTest, ADuplicateFailsTheIndexAndNamesTheRowRowByRowWouldRefuse) {
  const DuplicateCase cases[] = {
      {{"a", "b", "c"}, 0}, {{"a", "", "", "b"}, 0},         // NULLs share no code
      {{"A", "a"}, 0},                                       // compared byte for byte
      {{"a", "b", "a"}, 3}, {{"c", "a", "b", "b", "c"}, 4},  // b's second comes before c's
      {{"x", "x", "x"}, 2}, {{"z", "y", "x", "", "x", "z"}, 5},
  };
  ScratchFolder folder("late-code-index");
  const PlanEntry& entry = PlanEntryFor(PlanTable::kSongs);
  const std::optional<LateCodeIndex> late = LateCodeIndex::For(entry);
  ASSERT_TRUE(late.has_value());
  int file = 0;
  for (const DuplicateCase& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.codes));
    const std::string path = folder.File("dup" + std::to_string(file++) + ".db");
    SqliteDatabase db(path, SqliteWriteMode::kPrivateFile);
    db.Execute(late->create_without_index());
    InsertRows(db, entry, test.codes);
    EXPECT_EQ(late->FirstRefusedRow(db), test.first_refused);
    if (test.first_refused == 0) {
      EXPECT_NO_THROW(late->Build(db));
      continue;
    }
    try {
      late->Build(db);
      ADD_FAILURE() << "the index was built over a duplicate";
    } catch (const UniqueConstraintError& error) {
      EXPECT_STREQ(error.what(), "UNIQUE constraint failed: Ok_Song.S_Code");
    }
    // The failed index is gone: the table and its schema row are as they were.
    EXPECT_EQ(late->FirstRefusedRow(db), test.first_refused);
    db.Close();
    EXPECT_EQ(QueryTyped(path, "select count(*) from sqlite_schema"), (Rows{{"integer:1"}}));
    EXPECT_EQ(QueryTyped(path, "select count(*) from Ok_Song"),
              (Rows{{"integer:" + std::to_string(test.codes.size())}}));
    EXPECT_EQ(QueryTyped(path, "pragma integrity_check"), (Rows{{"text:ok"}}));
  }
}

TEST(LateCodeIndexTest, ACancelStopsTheBuildAndLeavesTheTableWithoutIndex) {
  ScratchFolder folder("late-code-index");
  const std::string path = folder.File("cancel.db");
  const PlanEntry& entry = PlanEntryFor(PlanTable::kHotSongs);
  const std::optional<LateCodeIndex> late = LateCodeIndex::For(entry);
  ASSERT_TRUE(late.has_value());
  std::atomic<bool> cancel{false};
  {
    SqliteDatabase db(path, SqliteWriteMode::kPrivateFile);
    db.StopWhen(&cancel);
    db.Execute(late->create_without_index());
    InsertRows(db, entry, ScatteredCodes(5000));
    cancel.store(true);
    EXPECT_THROW(late->Build(db), CancelledError);
  }
  EXPECT_EQ(QueryTyped(path, "select type, name from sqlite_schema"),
            (Rows{{"text:table", "text:Ok_Song_Hot"}}));
  EXPECT_EQ(QueryTyped(path, "pragma integrity_check"), (Rows{{"text:ok"}}));
}

}  // namespace
}  // namespace ktvcat

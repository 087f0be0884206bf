// Moving a filled table from a side file into the catalogue: the same content
// as inserting its rows there, taken by SQLite's transfer optimisation, and
// the side file detached again whatever happens.

#include "conversion/job/table_transfer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/base/error.h"
#include "conversion/job/copy_plan.h"
#include "conversion/job/late_code_index.h"
#include "conversion/sqlite/sqlite_database.h"
#include "scratch_folder.h"
#include "sqlite_reader.h"

namespace ktvcat {
namespace {

using test_support::QueryTyped;
using test_support::Rows;
using test_support::ScratchFolder;

const PlanEntry& HotSongs() { return PlanEntryFor(PlanTable::kHotSongs); }

// Fills the hot-song table of a new file at `path` with `rows` rows of every
// storage class the copier gives (texts, integers from affinity, NULLs); with
// `late_index`, as the side writer does, made without its code index, which
// is built after the rows.
void WriteSideFile(const std::string& path, int rows, bool late_index = false) {
  const std::optional<LateCodeIndex> late =
      late_index ? LateCodeIndex::For(HotSongs()) : std::nullopt;
  SqliteDatabase side(path, SqliteWriteMode::kPrivateFile);
  side.Execute(late ? late->create_without_index() : std::string(HotSongs().create_statement));
  side.BeginTransaction();
  {
    SqliteStatement insert = side.Prepare(HotSongs().insert);
    for (int i = 0; i < rows; ++i) {
      // Bound without a copy: the texts live until the row is inserted.
      const std::string code = "S" + std::to_string(i * 7919 % 100003);
      const std::string number = std::to_string(i % 13);
      const std::string text = number + "x" + code;
      for (int column = 1; column <= 13; ++column) {
        insert.BindText(column, column == 1       ? std::string_view(code)
                                : column % 3 == 0 ? std::string_view()
                                                  : std::string_view(text));
      }
      insert.BindText(7, number);  // L_CODE, smallint: stored as an integer
      insert.BindInt64(14, i % 2);
      insert.Run();
    }
  }
  side.CommitTransaction();
  if (late) late->Build(side);
  side.Close();
}

Rows Content(const std::string& path) {
  return QueryTyped(path,
                    "select rowid, S_Code, S_NAME, SR_Num, L_CODE, S_COUNT, S_INPUTDATE, S_IFNEW "
                    "from Ok_Song_Hot order by rowid");
}

struct Sqlite3Closer {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Virtual-machine steps SQLite takes to run the transfer statement into a
// new file whose table holds `rows_before` rows already.
int TransferSteps(const ScratchFolder& folder, const std::string& side, int rows_before) {
  const std::string path = folder.File("steps" + std::to_string(rows_before) + ".db");
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, Sqlite3Closer> db(raw);
  const std::string setup =
      std::string(HotSongs().create_statement) + ";" +
      (rows_before > 0 ? "insert into Ok_Song_Hot (S_Code) values ('x');" : "") +
      "attach database '" + side + "' as side;";
  EXPECT_EQ(sqlite3_exec(db.get(), setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt* raw_statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db.get(), TransferStatement(HotSongs()).c_str(), -1, &raw_statement,
                               nullptr),
            SQLITE_OK);
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw_statement);
  EXPECT_EQ(sqlite3_step(statement.get()), SQLITE_DONE) << sqlite3_errmsg(db.get());
  return sqlite3_stmt_status(statement.get(), SQLITE_STMTSTATUS_VM_STEP, 0);
}

TEST(TableTransferTest, TheTableHasTheSideFilesContentAndSchemaText) {
  ScratchFolder folder("table-transfer");
  const std::string side = folder.File("side.db");
  WriteSideFile(side, 5000);
  const std::string target_path = folder.File("target.db");
  {
    SqliteDatabase target(target_path, SqliteWriteMode::kPrivateFile);
    target.Execute(PlanEntryFor(PlanTable::kSongs).create_statement);
    TransferTable(target, side, HotSongs());
    // Detached: the name "side" is free again.
    target.Prepare("attach database ':memory:' as side").Run();
    target.Close();
  }
  EXPECT_EQ(Content(target_path), Content(side));
  EXPECT_EQ(Content(target_path).size(), 5000u);
  EXPECT_EQ(QueryTyped(target_path, "select sql from sqlite_master where name = 'Ok_Song_Hot'"),
            (Rows{{"text:" + std::string(HotSongs().create_statement)}}));
  EXPECT_EQ(QueryTyped(target_path, "pragma integrity_check"), (Rows{{"text:ok"}}));
}

// Into an empty table SQLite copies records and index entries as they are;
// into one with rows it falls back to inserting row by row, which takes
// several times the steps (a column read per value, a record, an index
// search). The empty case must be the cheap one.
// So it must be for a side table whose code index was built after its rows.
TEST(TableTransferTest, AnEmptyTableIsFilledBySqlitesTransferOptimisation) {
  for (const bool late_index : {false, true}) {
    SCOPED_TRACE(late_index ? "code index built after the rows" : "code index row by row");
    ScratchFolder folder("table-transfer");
    const std::string side = folder.File("side.db");
    constexpr int kRows = 3000;
    WriteSideFile(side, kRows, late_index);
    const int into_empty = TransferSteps(folder, side, 0);
    const int row_by_row = TransferSteps(folder, side, 1);
    EXPECT_LT(into_empty, 12 * kRows);
    EXPECT_GT(row_by_row, 2 * into_empty);
  }
}

TEST(TableTransferTest, AFailureNamesTheTableAndDetachesTheSideFile) {
  ScratchFolder folder("table-transfer");
  const std::string target_path = folder.File("target.db");
  SqliteDatabase target(target_path, SqliteWriteMode::kPrivateFile);
  // A side file without the table.
  const std::string side = folder.File("empty-side.db");
  SqliteDatabase(side).Execute("create table other (a)");
  try {
    TransferTable(target, side, HotSongs());
    ADD_FAILURE() << "the transfer succeeded";
  } catch (const ConversionError& error) {
    EXPECT_EQ(std::string(error.what()), "Ok_Song_Hot: no such table: side.Ok_Song_Hot");
  }
  SqliteStatement attach = target.Prepare("attach database ':memory:' as side");
  EXPECT_NO_THROW(attach.Run());
}

}  // namespace
}  // namespace ktvcat

// Micro-benchmark of one song-table insert through the target's statement
// wrapper: 13 texts and one integer bound, run, reset; the per-row cost on the
// SQLite side of both song tables. Compared with the same insert through the
// raw SQLite calls, so that the wrapper's own share shows.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "conversion/sqlite/sqlite_database.h"

namespace ktvcat {
namespace {

// UNIQUE(S_Code) makes SQLite maintain an index, so each insert pays for an index entry besides
// the row, and a repeated code would fail.
constexpr char kCreate[] =
    "CREATE TABLE Ok_Song (S_Code varchar,S_NAME varchar,SR_Num varchar,SR_Num2 "
    "varchar,S_Singer1 varchar,S_Singer2 varchar,L_CODE smallint,ST_Code smallint,S_WORDCOUNT "
    "smallint,S_INPUTCODE varchar,S_CopyDest varchar,S_COUNT int,S_INPUTDATE datetime,S_IFNEW "
    "varchar,UNIQUE(S_Code))";
constexpr char kInsert[] =
    "insert into ok_song (S_Code,S_NAME,SR_Num,SR_Num2,S_Singer1,S_Singer2,L_CODE,ST_Code,"
    "S_WORDCOUNT,S_INPUTCODE,S_CopyDest,S_COUNT,S_INPUTDATE,S_IFNEW ) values "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,? )";

// The 13 texts of a typical song row; the code (slot 0) is set per row.
const char* const kRow[] = {
    nullptr,
    "月亮代表我的心",
    "S00123",
    "",
    "鄧麗君",
    "",
    "1",
    "2",
    "7",
    "YLDBWDX",
    "\\\\server\\songs\\0012345.mpg",
    "4711",
    "2021-03-04T12:34:56",
};

std::string TemporaryPath() {
  return (std::filesystem::temp_directory_path() /
          ("ktvcat-bench-insert-" + std::to_string(::getpid()) + ".db"))
      .string();
}

// Times building the code, binding and running; table creation, commit and file removal lie
// outside the loop. The raw variant below must keep the same schema, values and transaction span,
// or the difference no longer shows the wrapper's share.
void BM_InsertSongRow(benchmark::State& state) {
  const std::string path = TemporaryPath();
  std::filesystem::remove(path);
  {
    // The inner scope destroys the statement first and the connection second, both before the file
    // is removed below.
    SqliteDatabase db(path, SqliteWriteMode::kPrivateFile);
    db.Execute(kCreate);
    db.BeginTransaction();
    SqliteStatement insert = db.Prepare(kInsert);
    std::string code;
    int64_t row = 0;
    for (auto _ : state) {
      // The codes run K1, K2 and so on, distinct as the UNIQUE constraint demands.
      code = "K" + std::to_string(++row);
      insert.BindText(1, code);
      // Starts at 1 because kRow[0] is a null pointer. Parameters count from 1, so kRow[12] lands
      // on parameter 13 and the flag takes 14.
      for (int k = 1; k < 13; ++k) insert.BindText(k + 1, kRow[k]);
      insert.BindInt64(14, row & 1);
      insert.Run();
    }
    db.CommitTransaction();
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertSongRow);

void BM_InsertSongRowRawSqlite(benchmark::State& state) {
  const std::string path = TemporaryPath();
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // A negative cache_size counts KiB, so -65536 gives a page cache of 64 MiB.
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-65536;",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
  std::string code;
  int64_t row = 0;
  for (auto _ : state) {
    code = "K" + std::to_string(++row);
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so code must stay unchanged
    // until the step below has run; the next round binds it anew before stepping again.
    sqlite3_bind_text(insert, 1, code.data(), static_cast<int>(code.size()), SQLITE_STATIC);
    for (int k = 1; k < 13; ++k) {
      if (kRow[k][0] == '\0') {
        sqlite3_bind_null(insert, k + 1);
      } else {
        sqlite3_bind_text(insert, k + 1, kRow[k], -1, SQLITE_STATIC);
      }
    }
    sqlite3_bind_int64(insert, 14, row & 1);
    if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
    // Without the reset, SQLite would refuse the next row's binds with SQLITE_MISUSE.
    sqlite3_reset(insert);
  }
  // Must precede sqlite3_close, which returns SQLITE_BUSY while a statement is unfinalized.
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertSongRowRawSqlite);

}  // namespace
}  // namespace ktvcat

// The floor of the conversion: the least work that any converter of a
// karaoke catalogue must do, for the benchmark to measure ktvcat against.
//
// Reads the four lookup tables once and ok_song twice with libmdb, and
// inserts the rows that the catalogue keeps (SR_IFSHOW = 1 for singers,
// s_ifused = 1 for songs, tested on libmdb's bound text) into the six target
// tables, created by the same statements that ktvcat runs. One prepared
// statement per table, one transaction for the whole file, every value bound
// as libmdb's text (empty text as NULL). No parsing, no ordering, no
// rendering, no new-song flag: what is left is reading pages and writing rows.
// The file is written as ktvcat writes its private temporary file (no journal,
// no syncs while writing, a 64 MiB page cache) and synced once at the end.
//
// Usage: ktvcat-bench-floor SOURCE.mdb TARGET.db
// Prints the number of rows written per table to standard error.

// glib first: mdbtools.h includes it inside extern "C", which C++ glib rejects.
#include <fcntl.h>
#include <glib.h>
#include <mdbtools.h>
#include <sqlite3.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/job/copy_plan.h"

namespace {

struct TargetTable {
  const char* insert_statement;
  const char* source_table;
  std::vector<const char*> source_columns;  // in the order of the insert's parameters
  const char* keep_column;                  // rows kept where its text is "1"; null keeps all
};

// The target tables in the order of ktvcat's copy plan, which creates them.
const TargetTable kTargetTables[] = {
    {"insert into OK_Language (l_code,l_name ) values (?,? )",
     "OK_Language",
     {"l_code", "l_name"},
     nullptr},
    {"insert into OK_Songer (SR_NUM,SR_NAME,SR_WORDCOUNT,SR_INPUTCOdE,SR_IFSHOW,SR_SEX,SR_SEXNAME,"
     "SR_ORDER,SRT_CODE ) values (?,?,?,?,?,?,?,?,? )",
     "OK_Songer",
     {"SR_NUM", "SR_NAME", "SR_WORDCOUNT", "SR_INPUTCOdE", "SR_IFSHOW", "SR_SEX", "SR_SEXNAME",
      "SR_ORDER", "SRT_CODE"},
     "SR_IFSHOW"},
    {"insert into ok_songertype (srt_code,srt_name ) values (?,? )",
     "ok_songertype",
     {"srt_code", "srt_name"},
     nullptr},
    {"insert into ok_songtype (st_code,st_name ) values (?,? )",
     "ok_songtype",
     {"st_code", "st_name"},
     nullptr},
    {"insert into ok_song (S_Code,S_NAME,SR_Num,SR_Num2,S_Singer1,S_Singer2,L_CODE,ST_Code,"
     "S_WORDCOUNT,S_INPUTCODE,S_CopyDest,S_COUNT,S_INPUTDATE,S_IFNEW ) values "
     "(?,?,?,?,?,?,?,?,?,?,?,?,?,? )",
     "ok_song",
     {"S_Code", "S_NAME", "sr_num", "sr_num2", "s_singer1", "s_singer2", "L_code", "st_code",
      "s_wordcount", "s_inputcode", "s_copydest", "s_count", "s_inputdate", "s_ifnew"},
     "s_ifused"},
    {"insert into Ok_Song_Hot (S_Code,S_NAME,SR_Num,SR_Num2,S_Singer1,S_Singer2,L_CODE,ST_Code,"
     "S_WORDCOUNT,S_INPUTCODE,S_CopyDest,S_COUNT,S_INPUTDATE,S_IFNEW ) values "
     "(?,?,?,?,?,?,?,?,?,?,?,?,?,? )",
     "ok_song",
     {"S_Code", "S_NAME", "sr_num", "sr_num2", "s_singer1", "s_singer2", "L_code", "st_code",
      "s_wordcount", "s_inputcode", "s_copydest", "s_count", "s_inputdate", "s_ifnew"},
     "s_ifused"},
};

// ktvcat's own CREATE statements, so both write the same tables: the four
// lookup tables, then the song and hot-song tables.
std::vector<std::string> CreateStatements() {
  std::vector<std::string> statements;
  for (const auto& entry : ktvcat::LookupTables()) statements.emplace_back(entry.create_statement);
  for (const auto& entry : ktvcat::SongTables()) statements.emplace_back(entry.create_statement);
  return statements;
}

struct MdbCloser {
  void operator()(MdbHandle* handle) const { mdb_close(handle); }
};
struct TableDefFreer {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

using MdbPtr = std::unique_ptr<MdbHandle, MdbCloser>;
using TableDefPtr = std::unique_ptr<MdbTableDef, TableDefFreer>;
using SqlitePtr = std::unique_ptr<sqlite3, SqliteCloser>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

[[noreturn]] void FailSqlite(sqlite3* db, const std::string& what) {
  throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
}

void Execute(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message != nullptr ? message : "unknown error";
    sqlite3_free(message);
    throw std::runtime_error(std::string(sql).substr(0, 40) + "...: " + text);
  }
}

// 1-based libmdb number of the column named `name` (ASCII case ignored).
int FindColumn(MdbTableDef* table, const char* name) {
  for (unsigned i = 0; i < table->num_cols; ++i) {
    auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
    if (strcasecmp(column->name, name) == 0) return static_cast<int>(i) + 1;
  }
  throw std::runtime_error(std::string("table ") + table->name + " has no column " + name);
}

// Copies one source table into one target table; returns the rows written.
long CopyTable(MdbHandle* mdb, sqlite3* db, const std::string& create_statement,
               const TargetTable& plan) {
  Execute(db, create_statement.c_str());
  sqlite3_stmt* raw_statement = nullptr;
  if (sqlite3_prepare_v2(db, plan.insert_statement, -1, &raw_statement, nullptr) != SQLITE_OK) {
    FailSqlite(db, plan.insert_statement);
  }
  StatementPtr insert(raw_statement);

  TableDefPtr table(mdb_read_table_by_name(mdb, const_cast<gchar*>(plan.source_table), MDB_TABLE));
  if (!table) throw std::runtime_error(std::string("no table ") + plan.source_table);
  if (mdb_read_columns(table.get()) == nullptr) {
    throw std::runtime_error(std::string("cannot read the columns of ") + plan.source_table);
  }
  mdb_rewind_table(table.get());

  const size_t columns = plan.source_columns.size();
  std::vector<std::vector<char>> buffers(columns + 1, std::vector<char>(mdb->bind_size + 1));
  std::vector<int> lengths(columns + 1, 0);
  for (size_t k = 0; k < columns; ++k) {
    mdb_bind_column(table.get(), FindColumn(table.get(), plan.source_columns[k]), buffers[k].data(),
                    &lengths[k]);
  }
  if (plan.keep_column != nullptr) {
    mdb_bind_column(table.get(), FindColumn(table.get(), plan.keep_column), buffers[columns].data(),
                    &lengths[columns]);
  }

  long rows = 0;
  while (mdb_fetch_row(table.get())) {
    if (plan.keep_column != nullptr && !(lengths[columns] == 1 && buffers[columns][0] == '1')) {
      continue;
    }
    for (size_t k = 0; k < columns; ++k) {
      int slot = static_cast<int>(k) + 1;
      if (lengths[k] == 0) {
        sqlite3_bind_null(insert.get(), slot);
      } else {
        sqlite3_bind_text(insert.get(), slot, buffers[k].data(), lengths[k], SQLITE_STATIC);
      }
    }
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
      FailSqlite(db, std::string(plan.source_table) + " row " + std::to_string(rows + 1));
    }
    sqlite3_reset(insert.get());
    ++rows;
  }
  return rows;
}

void SyncToDisk(const char* path) {
  int fd = ::open(path, O_RDONLY);
  if (fd < 0 || ::fsync(fd) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error(std::string("cannot sync ") + path);
  }
  ::close(fd);
}

void Run(const char* source_path, const char* target_path) {
  std::filesystem::remove(target_path);
  MdbPtr mdb(mdb_open(source_path, MDB_NOFLAGS));
  if (!mdb) throw std::runtime_error(std::string("cannot open ") + source_path);
  if (mdb_read_catalog(mdb.get(), MDB_TABLE) == nullptr) {
    throw std::runtime_error(std::string("cannot read the catalogue of ") + source_path);
  }
  sqlite3* raw_db = nullptr;
  int opened =
      sqlite3_open_v2(target_path, &raw_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  SqlitePtr db(raw_db);
  if (opened != SQLITE_OK) FailSqlite(db.get(), std::string("cannot open ") + target_path);

  Execute(db.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-65536;");
  Execute(db.get(), "BEGIN");
  const std::vector<std::string> create_statements = CreateStatements();
  for (size_t i = 0; i < std::size(kTargetTables); ++i) {
    const TargetTable& plan = kTargetTables[i];
    long rows = CopyTable(mdb.get(), db.get(), create_statements[i], plan);
    std::fprintf(stderr, "%s: %ld rows\n", plan.source_table, rows);
  }
  Execute(db.get(), "COMMIT");
  db.reset();
  SyncToDisk(target_path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE.mdb TARGET.db\n", argv[0]);
    return 2;
  }
  try {
    Run(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "floor: %s\n", error.what());
    return 1;
  }
  return 0;
}

// The floor of the conversion: the least work that any converter of a
// karaoke catalogue must do, for the benchmark to measure ktvcat against.
//
// Reads the four lookup tables once and ok_song twice with libmdb, and
// inserts the rows that the catalogue keeps (SR_IFSHOW = 1 for singers,
// s_ifused = 1 for songs, tested on libmdb's bound text) into the six target
// tables. Everything it writes is taken from ktvcat's copy plan: the create
// statements, the insert statements and their columns, the source table and
// the column of each entry's "column=1" filter; the file goes through
// ktvcat's SQLite connection for a private file (no journal, no syncs while
// writing, a 64 MiB page cache) and is synced once at the end. One prepared
// statement per table, one transaction for the whole file, every value bound
// as libmdb's text (empty text as NULL). No ordering, no rendering, no
// new-song flag: what is left is reading pages and writing rows.
//
// Usage: ktvcat-bench-floor SOURCE.mdb TARGET.db
// Prints the number of rows written per table to standard error.

#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/job/copy_plan.h"
#include "conversion/sqlite/sqlite_database.h"
#include "conversion/target/temp_file.h"
#include "libmdb_handles.h"

namespace {

// What the floor copies for one plan entry.
struct FloorTable {
  std::string source_table;
  std::vector<std::string> source_columns;  // in the order of the insert's parameters
  std::string keep_column;                  // rows kept where its text is "1"; empty keeps all
  std::string insert_statement;
};

// What the floor copies for `entry`: every filled column, filtered on the
// one column of the entry's filter, which keeps the rows where it is 1.
FloorTable ForEntry(const ktvcat::PlanEntry& entry) {
  FloorTable table;
  table.source_table = entry.source_table;
  for (const ktvcat::PlanColumn& column : entry.columns) {
    if (!column.source.empty()) table.source_columns.emplace_back(column.source);
  }
  if (!entry.filter.empty()) {
    if (entry.filter_columns.size() != 1) {
      throw std::runtime_error("the floor filters on one column only: " +
                               std::string(entry.filter));
    }
    table.keep_column = entry.filter_columns[0];
  }
  table.insert_statement = entry.insert;
  return table;
}

using ktvcat_bench::MdbPtr;
using ktvcat_bench::TableDefPtr;

// 1-based libmdb number of the column named `name` (ASCII case ignored).
int FindColumn(MdbTableDef* table, const std::string& name) {
  for (unsigned i = 0; i < table->num_cols; ++i) {
    auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
    if (strcasecmp(column->name, name.c_str()) == 0) return static_cast<int>(i) + 1;
  }
  throw std::runtime_error(std::string("table ") + table->name + " has no column " + name);
}

// Copies one source table into one target table; returns the rows written.
long CopyTable(MdbHandle* mdb, ktvcat::SqliteDatabase& target, const FloorTable& plan) {
  ktvcat::SqliteStatement insert = target.Prepare(plan.insert_statement);

  TableDefPtr table(
      mdb_read_table_by_name(mdb, const_cast<gchar*>(plan.source_table.c_str()), MDB_TABLE));
  if (!table) throw std::runtime_error("no table " + plan.source_table);
  if (mdb_read_columns(table.get()) == nullptr) {
    throw std::runtime_error("cannot read the columns of " + plan.source_table);
  }
  mdb_rewind_table(table.get());

  const size_t columns = plan.source_columns.size();
  std::vector<std::vector<char>> buffers(columns + 1, std::vector<char>(mdb->bind_size + 1));
  std::vector<int> lengths(columns + 1, 0);
  for (size_t k = 0; k < columns; ++k) {
    mdb_bind_column(table.get(), FindColumn(table.get(), plan.source_columns[k]), buffers[k].data(),
                    &lengths[k]);
  }
  const bool filtered = !plan.keep_column.empty();
  if (filtered) {
    mdb_bind_column(table.get(), FindColumn(table.get(), plan.keep_column), buffers[columns].data(),
                    &lengths[columns]);
  }

  long rows = 0;
  while (mdb_fetch_row(table.get())) {
    if (filtered && !(lengths[columns] == 1 && buffers[columns][0] == '1')) continue;
    for (size_t k = 0; k < columns; ++k) {
      insert.BindText(static_cast<int>(k) + 1,
                      std::string_view(buffers[k].data(), static_cast<size_t>(lengths[k])));
    }
    insert.Run();
    ++rows;
  }
  return rows;
}

void Run(const char* source_path, const char* target_path) {
  std::filesystem::remove(target_path);
  MdbPtr mdb(mdb_open(source_path, MDB_NOFLAGS));
  if (!mdb) throw std::runtime_error(std::string("cannot open ") + source_path);
  if (mdb_read_catalog(mdb.get(), MDB_TABLE) == nullptr) {
    throw std::runtime_error(std::string("cannot read the catalogue of ") + source_path);
  }
  ktvcat::SqliteDatabase target(target_path, ktvcat::SqliteWriteMode::kPrivateFile);
  target.BeginTransaction();
  for (const ktvcat::PlanEntry& entry : ktvcat::CopyPlan()) {
    target.Execute(entry.create_statement);
    const FloorTable plan = ForEntry(entry);
    const long rows = CopyTable(mdb.get(), target, plan);
    std::fprintf(stderr, "%s: %ld rows\n", plan.source_table.c_str(), rows);
  }
  target.CommitTransaction();
  target.Close();
  ktvcat::SyncToDisk(target_path);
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

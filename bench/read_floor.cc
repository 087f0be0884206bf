// The read floor: the least time in which any libmdb-based converter can have
// read the song table.
//
// A song table's rows are inserted in sort order, so no conversion can insert
// its first song row before it has read every row of the source table; and
// the least work that reading takes is libmdb fetching each row, which this
// program does and nothing more: no value is decoded, filtered, collated or
// kept. The source table is the one the copy plan's song selects read. With
// the write floor (write_floor.cc), this bounds from below any conversion
// that writes ktvcat's file: it cannot take less than the write floor's song
// tables plus this.
//
// Usage: ktvcat-bench-read-floor SOURCE.mdb
// Prints, last, one JSON line with the wall and CPU (user + sys) seconds of
// the fetches and the rows fetched.

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "conversion/job/copy_plan.h"
#include "libmdb_handles.h"
#include "process_cpu_time.h"

namespace {

void Run(const char* source_path) {
  const std::string table_name(ktvcat::PlanEntryFor(ktvcat::PlanTable::kSongs).source_table);
  ktvcat_bench::MdbPtr mdb(mdb_open(source_path, MDB_NOFLAGS));
  if (!mdb) throw std::runtime_error(std::string("cannot open ") + source_path);
  if (mdb_read_catalog(mdb.get(), MDB_TABLE) == nullptr) {
    throw std::runtime_error(std::string("cannot read the catalogue of ") + source_path);
  }
  const double cpu_before = ktvcat_bench::ProcessCpuSeconds();
  const auto started = std::chrono::steady_clock::now();
  ktvcat_bench::TableDefPtr table(
      mdb_read_table_by_name(mdb.get(), const_cast<gchar*>(table_name.c_str()), MDB_TABLE));
  if (!table) throw std::runtime_error("no table " + table_name);
  if (mdb_read_columns(table.get()) == nullptr) {
    throw std::runtime_error("cannot read the columns of " + table_name);
  }
  mdb_rewind_table(table.get());
  long rows = 0;
  while (mdb_fetch_row(table.get())) ++rows;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (rows != static_cast<long>(table->num_rows)) {
    throw std::runtime_error("fetched " + std::to_string(rows) + " rows of " + table_name +
                             ", which holds " + std::to_string(table->num_rows));
  }
  std::fprintf(stderr, "%s: %ld rows\n", table_name.c_str(), rows);
  std::printf("{\"wall\": %.6f, \"cpu\": %.6f, \"rows\": %ld}\n", wall,
              ktvcat_bench::ProcessCpuSeconds() - cpu_before, rows);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SOURCE.mdb\n", argv[0]);
    return 2;
  }
  try {
    Run(argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "read floor: %s\n", error.what());
    return 1;
  }
  return 0;
}

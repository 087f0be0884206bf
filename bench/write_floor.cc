// The write floor: what SQLite alone needs to write ktvcat's file.
//
// First, untimed, it runs ktvcat's own selects (the copy plan's statements
// through the library's source database) and keeps every row as the texts
// and new-song flag that ktvcat binds, in their final order. Then, timed, it
// only inserts them: the plan's create statements, the same insert statements
// prepared once per table, one transaction per table, through ktvcat's SQLite
// connection for a private file, synced once at the end: both song tables on
// one connection, one after the other, as ktvcat wrote them before the
// hot-song table got a connection of its own. The file holds what ktvcat's
// file holds for the same source and clock (schema text, every row, rowid,
// value and type; bench/run compares them); its bytes may differ where
// ktvcat's hot-song index was moved in by a transfer. It stays the reference
// that ktvcat's two writers are measured against.
//
// With --two-writers it writes as ktvcat's unpaced runs do: the hot-song
// table on a second connection into a side file while the song table is
// written, both song tables without their code index and several rows per
// insert statement, each indexed after its rows by ktvcat's own
// LateCodeIndex, then the hot-song table moved in with ktvcat's transfer
// statement. Its time is the least that this way of writing needs; with the
// read floor it bounds what ktvcat's two writers can reach.
//
// Usage: ktvcat-bench-write-floor SOURCE.mdb TARGET.db NOW [--two-writers]
// NOW is the clock of the new-song flag (YYYY-MM-DDTHH:MM:SS, as ktvcat
// convert --now). Prints the rows per table to standard error and, last, one
// JSON line with the wall and CPU (user + sys) seconds of the timed part and
// the wall seconds of its lookup tables (the time before the first song table).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "conversion/base/ole_date.h"
#include "conversion/job/copy_plan.h"
#include "conversion/job/copy_rows.h"
#include "conversion/job/late_code_index.h"
#include "conversion/job/new_song_flag.h"
#include "conversion/job/side_table_writer.h"
#include "conversion/job/table_transfer.h"
#include "conversion/query/source_database.h"
#include "conversion/sqlite/sqlite_database.h"
#include "conversion/target/temp_file.h"
#include "process_cpu_time.h"

namespace {

// One target table's rows as bound: `columns` texts per row (empty binds
// NULL), then for a song table the flag as parameter columns + 1.
struct RenderedTable {
  ktvcat::PlanTable table = ktvcat::PlanTable::kSongs;
  std::string_view create_statement;
  std::string_view insert_statement;
  bool song_table = false;
  int columns = 0;
  std::string bytes;
  std::vector<uint32_t> ends;  // end of each text in bytes
  std::vector<int64_t> flags;  // song tables: one per row
};

void ReadRows(ktvcat::SourceDatabase& source, std::string_view select, int columns,
              const char* date_column, double now, RenderedTable* table) {
  std::unique_ptr<ktvcat::Cursor> cursor = source.ExecuteWithRows(select);
  table->columns = columns;
  while (cursor->Next()) {
    for (int k = 0; k < columns; ++k) {
      table->bytes.append(cursor->ColumnText(k));
      table->ends.push_back(static_cast<uint32_t>(table->bytes.size()));
    }
    if (date_column != nullptr) {
      table->flags.push_back(ktvcat::NewSongFlag(now, cursor->ColumnDateTimeByName(date_column)));
    }
  }
}

std::vector<RenderedTable> ReadAll(const char* source_path, double now) {
  ktvcat::SourceDatabase source(source_path);
  std::vector<RenderedTable> tables;
  for (const ktvcat::PlanEntry& entry : ktvcat::CopyPlan()) {
    RenderedTable& table = tables.emplace_back();
    table.table = entry.table;
    table.create_statement = entry.create_statement;
    table.insert_statement = entry.insert;
    table.song_table = entry.kind == ktvcat::TableKind::kSong;
    // The filled columns lead the select; the new-song flag's is not bound.
    int texts = 0;
    bool flag = false;
    for (const ktvcat::PlanColumn& column : entry.columns) {
      if (column.source.empty()) continue;
      if (column.role == ktvcat::ColumnRole::kNewSongFlag) {
        flag = true;
      } else {
        ++texts;
      }
    }
    const ktvcat::PlanColumn* date = entry.ColumnOf(ktvcat::ColumnRole::kInputDate);
    const std::string date_column(flag && date != nullptr ? date->source : "");
    ReadRows(source, entry.select, texts, date_column.empty() ? nullptr : date_column.c_str(), now,
             &table);
  }
  return tables;
}

// Writes `table` on `target` as one connection of ktvcat wrote it before its
// two writers: made by its create statement, one row per insert. With
// `as_two_writers`, a song table as they write it: without its code index,
// kSongRowsPerStatement rows per insert, indexed after its rows.
void WriteTable(ktvcat::SqliteDatabase& target, const RenderedTable& table, bool as_two_writers) {
  std::optional<ktvcat::LateCodeIndex> late_index;
  if (as_two_writers) late_index = ktvcat::LateCodeIndex::For(ktvcat::PlanEntryFor(table.table));
  target.Execute(late_index ? late_index->create_without_index()
                            : std::string(table.create_statement));
  target.BeginTransaction();
  const size_t rows = table.ends.size() / table.columns;
  const int parameters = table.columns + (table.flags.empty() ? 0 : 1);
  const int group = late_index ? ktvcat::kSongRowsPerStatement : 1;
  ktvcat::SqliteStatement full =
      target.Prepare(ktvcat::InsertOfRows(table.insert_statement, parameters, group));
  const std::string_view bytes = table.bytes;
  size_t field = 0;
  uint32_t begin = 0;
  for (size_t first = 0; first < rows; first += group) {
    const int count = static_cast<int>(std::min<size_t>(group, rows - first));
    std::optional<ktvcat::SqliteStatement> last;
    if (count < group) {
      last.emplace(target.Prepare(ktvcat::InsertOfRows(table.insert_statement, parameters, count)));
    }
    ktvcat::SqliteStatement& insert = last ? *last : full;
    for (int row = 0; row < count; ++row) {
      for (int k = 0; k < table.columns; ++k, ++field) {
        insert.BindText(row * parameters + k + 1, bytes.substr(begin, table.ends[field] - begin));
        begin = table.ends[field];
      }
      if (!table.flags.empty()) {
        insert.BindInt64(row * parameters + table.columns + 1, table.flags[first + row]);
      }
    }
    insert.Run();
  }
  target.CommitTransaction();
  if (late_index) late_index->Build(target);
  std::fprintf(stderr, "%zu rows\n", rows);
}

// The hot-song table written into `side_path` on a connection of its own, as
// ktvcat's side writer sets it up (half the job's page cache).
void WriteSideTable(const RenderedTable& table, const std::string& side_path) {
  ktvcat::SqliteDatabase side(side_path, ktvcat::SqliteWriteMode::kPrivateFile);
  side.Execute(ktvcat::kSideTableCacheSize);
  WriteTable(side, table, /*as_two_writers=*/true);
  side.Close();
}

// Writes the tables; returns when the first song table began (the lookup
// tables are written by then).
std::chrono::steady_clock::time_point Write(const std::vector<RenderedTable>& tables,
                                            const char* target_path, bool two_writers) {
  std::chrono::steady_clock::time_point song_tables_began;
  ktvcat::SqliteDatabase target(target_path, ktvcat::SqliteWriteMode::kPrivateFile);
  const std::string side_path = std::string(target_path) + "-side";
  std::exception_ptr side_failure;
  std::jthread side_writer;
  for (const RenderedTable& table : tables) {
    if (table.song_table && song_tables_began == std::chrono::steady_clock::time_point()) {
      song_tables_began = std::chrono::steady_clock::now();
    }
    if (two_writers && table.table == ktvcat::PlanTable::kSongs) {
      const RenderedTable* hot = nullptr;
      for (const RenderedTable& other : tables) {
        if (other.table == ktvcat::PlanTable::kHotSongs) hot = &other;
      }
      std::filesystem::remove(side_path);
      side_writer = std::jthread([hot, &side_path, &side_failure] {
        try {
          WriteSideTable(*hot, side_path);
        } catch (...) {
          side_failure = std::current_exception();
        }
      });
    }
    if (two_writers && table.table == ktvcat::PlanTable::kHotSongs) {
      side_writer.join();
      if (side_failure) std::rethrow_exception(side_failure);
      ktvcat::TransferTable(target, side_path, ktvcat::PlanEntryFor(ktvcat::PlanTable::kHotSongs));
      std::filesystem::remove(side_path);
      continue;
    }
    WriteTable(target, table, two_writers && table.song_table);
  }
  target.Close();
  ktvcat::SyncToDisk(target_path);
  return song_tables_began;
}

}  // namespace

int main(int argc, char** argv) {
  const bool two_writers = argc == 5 && std::string_view(argv[4]) == "--two-writers";
  if (argc != 4 && !two_writers) {
    std::fprintf(stderr, "usage: %s SOURCE.mdb TARGET.db NOW [--two-writers]\n", argv[0]);
    return 2;
  }
  try {
    const auto now = ktvcat::ParseIsoDateTime(argv[3]);
    if (!now) throw std::runtime_error(std::string("not a date and time: ") + argv[3]);
    const std::vector<RenderedTable> tables = ReadAll(argv[1], ktvcat::OleDateFromCivil(*now));
    std::filesystem::remove(argv[2]);
    const double cpu_before = ktvcat_bench::ProcessCpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    const auto song_tables_began = Write(tables, argv[2], two_writers);
    const auto seconds_since_start = [&](std::chrono::steady_clock::time_point end) {
      return std::chrono::duration<double>(end - started).count();
    };
    const double wall = seconds_since_start(std::chrono::steady_clock::now());
    std::printf("{\"wall\": %.6f, \"cpu\": %.6f, \"lookup_wall\": %.6f}\n", wall,
                ktvcat_bench::ProcessCpuSeconds() - cpu_before,
                seconds_since_start(song_tables_began));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "write floor: %s\n", error.what());
    return 1;
  }
  return 0;
}

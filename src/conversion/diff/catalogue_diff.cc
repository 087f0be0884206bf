#include "conversion/diff/catalogue_diff.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <functional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "conversion/base/ascii.h"
#include "conversion/base/error.h"
#include "conversion/job/copy_plan.h"
#include "conversion/job/target_key.h"
#include "conversion/platform/file_system.h"
#include "conversion/sqlite/sqlite_database.h"
#include "conversion/target/file_names.h"

namespace ktvcat {
namespace {

// The tables compared by code, in report order.
constexpr PlanTable kKeyedTables[] = {PlanTable::kSongs, PlanTable::kSingers, PlanTable::kLanguages,
                                      PlanTable::kSingerTypes, PlanTable::kSongTypes};

// Rows read between two cancel checks and progress reports.
constexpr int64_t kRowsBetweenReports = 4096;

std::string HotTable() { return std::string(PlanEntryFor(PlanTable::kHotSongs).target_table); }

std::vector<std::string> KeyedTables() {
  std::vector<std::string> tables;
  for (PlanTable table : kKeyedTables) tables.emplace_back(PlanEntryFor(table).target_table);
  return tables;
}

// The create statement of a plan's target table, which ktvcat writes verbatim.
std::string_view CreateStatementOf(const std::string& table) {
  for (const PlanEntry& entry : CopyPlan()) {
    if (entry.target_table == table) return entry.create_statement;
  }
  return {};
}

// The columns of each keyed table as its create statement names them.
std::vector<std::vector<std::string>> PlannedColumns() {
  std::vector<std::vector<std::string>> columns;
  for (PlanTable table : kKeyedTables) {
    std::vector<std::string>& names = columns.emplace_back();
    for (const PlanColumn& column : PlanEntryFor(table).columns) names.emplace_back(column.target);
  }
  return columns;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return text;
}

// Removes, once the file's connections are closed, the write-ahead log and
// its index that SQLite creates beside a WAL-mode database that is only read,
// and leaves behind because a reading connection may not remove them. Only
// files that were not there before, and a log that stayed empty (nobody wrote
// through it meanwhile), are removed.
class ReaderSideFiles {
 public:
  explicit ReaderSideFiles(const std::string& path) {
    for (const std::string& side : SqliteSideFilesOf(path)) {
      platform::FileStatus status;
      if (platform::StatusOf(side, platform::Links::kDoNotFollow, &status)) {
        absent_before_.push_back(side);
      }
    }
    wal_ = SqliteWalOf(path);
    journal_ = SqliteJournalOf(path);
  }
  ~ReaderSideFiles() {
    const bool wal_new =
        std::find(absent_before_.begin(), absent_before_.end(), wal_) != absent_before_.end();
    if (!wal_new) return;
    platform::FileStatus wal;
    if (!platform::StatusOf(wal_, platform::Links::kFollow, &wal) &&
        wal.type == platform::FileType::kRegular && wal.identity.size != 0) {
      return;  // written meanwhile: someone else's
    }
    for (const std::string& side : absent_before_) {
      if (side != journal_) (void)platform::RemoveFile(side);
    }
  }
  ReaderSideFiles(const ReaderSideFiles&) = delete;
  ReaderSideFiles& operator=(const ReaderSideFiles&) = delete;

 private:
  std::vector<std::string> absent_before_;
  std::string wal_;
  std::string journal_;
};

// Opens a catalogue and checks that it has ktvcat's tables and columns.
class Catalogue {
 public:
  Catalogue(const std::string& path, const std::vector<std::string>& tables,
            const std::vector<std::vector<std::string>>& columns)
      : path_(path), side_files_(path), database_(path, SqliteWriteMode::kReadOnly) {
    for (size_t t = 0; t < tables.size(); ++t) {
      std::vector<std::string> found;
      try {
        found = database_.ResultColumnNames("select * from " + tables[t]);
      } catch (const ConversionError& error) {
        throw ConversionError(Describe() + ": " + error.what());
      }
      bool same = found.size() == columns[t].size();
      for (size_t c = 0; same && c < found.size(); ++c) {
        same = EqualsIgnoringAsciiCase(found[c], columns[t][c]);
      }
      if (!same) {
        throw ConversionError(Describe() + ": table " + tables[t] + " has the columns " +
                              JoinNames(found) + ", where ktvcat writes " + JoinNames(columns[t]));
      }
      // The keys that the comparison relies on come with ktvcat's own definition.
      SqliteStatement definition = database_.Prepare(
          "select sql from sqlite_master where type = 'table' and name = ? collate nocase");
      definition.BindText(1, tables[t]);
      if (!definition.Step() || definition.ColumnText(0) != CreateStatementOf(tables[t])) {
        throw ConversionError(Describe() + ": table " + tables[t] +
                              " is not defined as ktvcat defines it");
      }
      while (definition.Step()) {
      }
    }
  }

  std::string Describe() const { return path_ + " is not a catalogue built by ktvcat"; }
  SqliteDatabase& database() { return database_; }

  int64_t Count(const std::string& sql) {
    SqliteStatement count = database_.Prepare(sql);
    return count.Step() ? count.ColumnInt64(0) : 0;
  }

 private:
  std::string path_;
  ReaderSideFiles side_files_;  // declared before the connection: cleared after it closes
  SqliteDatabase database_;
};

StoredType StoredTypeOf(int sqlite_type) {
  switch (sqlite_type) {
    case SQLITE_INTEGER:
      return StoredType::kInteger;
    case SQLITE_FLOAT:
      return StoredType::kFloat;
    case SQLITE_TEXT:
      return StoredType::kText;
    case SQLITE_BLOB:
      return StoredType::kBlob;
    default:
      return StoredType::kNull;
  }
}

// Reads the current row's columns from `first` on.
void ReadRow(const SqliteStatement& statement, std::vector<StoredValue>* row, int first = 0) {
  row->resize(statement.ColumnCount() - first);
  for (int c = first; c < statement.ColumnCount(); ++c) {
    StoredValue& value = (*row)[c - first];
    value.type = StoredTypeOf(statement.ColumnType(c));
    value.text.assign(statement.ColumnText(c));
  }
}

// SQLite's order of two non-NULL values under the BINARY collation: numbers
// (by value) before texts before blobs; texts and blobs byte by byte.
int CompareStored(const StoredValue& a, const StoredValue& b) {
  auto rank = [](StoredType type) {
    switch (type) {
      case StoredType::kInteger:
      case StoredType::kFloat:
        return 1;
      case StoredType::kText:
        return 2;
      case StoredType::kBlob:
        return 3;
      case StoredType::kNull:
        break;
    }
    return 4;
  };
  if (rank(a.type) != rank(b.type)) return rank(a.type) < rank(b.type) ? -1 : 1;
  if (rank(a.type) == 1) {
    if (a.type == StoredType::kInteger && b.type == StoredType::kInteger) {
      int64_t x = 0;
      int64_t y = 0;
      std::from_chars(a.text.data(), a.text.data() + a.text.size(), x);
      std::from_chars(b.text.data(), b.text.data() + b.text.size(), y);
      return x < y ? -1 : x > y ? 1 : 0;
    }
    const double x = std::strtod(a.text.c_str(), nullptr);
    const double y = std::strtod(b.text.c_str(), nullptr);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const int order = a.text.compare(b.text);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

class Differ {
 public:
  Differ(const std::string& old_path, const std::string& new_path, ConversionProgress* counters,
         const std::atomic<bool>* cancel)
      : tables_(KeyedTables()),
        columns_(PlannedColumns()),
        old_(old_path, tables_, columns_),
        new_(new_path, tables_, columns_),
        counters_(counters),
        cancel_(cancel) {}

  CatalogueDiff Run() {
    CatalogueDiff diff;
    for (size_t t = 0; t < tables_.size(); ++t) {
      diff.tables.push_back(DiffTable(static_cast<int>(t)));
    }
    DiffHotList(static_cast<int>(tables_.size()), &diff);
    return diff;
  }

 private:
  void ThrowIfCancelled() const {
    if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) throw CancelledError();
  }

  void Enter(int index, int64_t expected) {
    if (counters_ != nullptr) counters_->Enter(index, expected);
  }
  void Done(int64_t rows) const {
    if (counters_ != nullptr) counters_->Done(rows);
  }
  void Finished(int index, int64_t rows) {
    if (counters_ != nullptr) counters_->Finish(index, rows);
  }

  TableDiff DiffTable(int index) {
    TargetKeys keys;
    if (keys.IsUnique(keys.Column(tables_[index], KeyColumn(index)))) return DiffByKey(index);
    return DiffByMerge(index);
  }

  // The table's diff before any row is compared: its name, code and name columns.
  TableDiff EmptyDiff(int index) const {
    TableDiff diff;
    const PlanEntry& entry = PlanEntryFor(kKeyedTables[index]);
    diff.table = tables_[index];
    diff.description = entry.description;
    diff.key_column = KeyColumn(index);
    diff.name_column = entry.ColumnOf(ColumnRole::kName)->target;
    return diff;
  }

  // The code column of keyed table `index`. Every table of the plan leads
  // with its code and name (copy_plan_test.cc), as the row readers here take them.
  static std::string KeyColumn(int index) {
    return std::string(PlanEntryFor(kKeyedTables[index]).ColumnOf(ColumnRole::kCode)->target);
  }

  // A table whose code is unique on both sides: each side is read once in
  // storage order, the new one on a thread of its own while this one reads
  // the old, into rows of (code, fingerprint of the other columns, rowid);
  // both are sorted by code hash and merged. Only rows whose fingerprints
  // differ, and added and removed rows, are read again, whole, by rowid.
  TableDiff DiffByKey(int index) {
    const std::string& table = tables_[index];
    const std::vector<std::string>& columns = columns_[index];
    TableDiff diff = EmptyDiff(index);
    const std::string count = "select count(*) from " + table;
    const int64_t old_count = old_.Count(count);
    const int64_t new_count = new_.Count(count);
    Enter(index, old_count + new_count);
    const std::string scan = "select rowid, * from " + table;
    const std::string by_rowid = "select * from " + table + " where rowid = ?";

    std::atomic<int64_t> scanned{0};
    KeyedSide new_side;
    KeyedSide old_side;
    std::exception_ptr new_side_failure;
    {
      // When one side fails, the other is told to stop; the first failure is
      // the one reported. The thread is joined at the end of this block,
      // before anything it uses goes away.
      std::atomic<bool> stop_new_side{false};
      std::atomic<bool> stop_old_side{false};
      const auto read_new_side = [&] {
        try {
          new_side = ReadKeyedSide(new_, scan, new_count, &scanned, &stop_new_side);
        } catch (...) {
          new_side_failure = std::current_exception();
          stop_old_side.store(true);
        }
      };
      std::jthread new_reader;
      try {
        new_reader = std::jthread(read_new_side);
      } catch (const std::system_error&) {
        read_new_side();  // no second thread: one side after the other
      }
      try {
        old_side = ReadKeyedSide(old_, scan, old_count, &scanned, &stop_old_side);
      } catch (...) {
        stop_new_side.store(true);
        if (!stop_old_side.load()) throw;  // else the new side's failure came first
      }
    }
    if (new_side_failure) std::rethrow_exception(new_side_failure);
    diff.old_without_code = old_side.without_code;
    diff.new_without_code = new_side.without_code;

    std::vector<std::pair<StoredValue, RowChange>> added;
    std::vector<std::pair<StoredValue, RowChange>> removed;
    std::vector<std::pair<StoredValue, RowChange>> changed;
    std::vector<StoredValue> old_values;
    std::vector<StoredValue> new_values;
    SqliteStatement old_row = old_.database().Prepare(by_rowid);
    SqliteStatement new_row = new_.database().Prepare(by_rowid);
    const auto listed = [](const std::vector<StoredValue>& values) {
      return std::pair<StoredValue, RowChange>{values[0], {values[0].text, values[1].text, {}}};
    };
    size_t o = 0;
    size_t n = 0;
    while (o < old_side.rows.size() || n < new_side.rows.size()) {
      int order = 0;  // of the old side's next code against the new side's
      if (o == old_side.rows.size()) {
        order = 1;
      } else if (n == new_side.rows.size()) {
        order = -1;
      } else {
        order = CompareKeyed(old_side, old_side.rows[o], new_side, new_side.rows[n]);
      }
      if (order < 0) {
        ReadById(old_row, old_side.rows[o++].rowid, &old_values);
        removed.push_back(listed(old_values));
      } else if (order > 0) {
        ReadById(new_row, new_side.rows[n++].rowid, &new_values);
        added.push_back(listed(new_values));
      } else {
        const KeyedRow& old_keyed = old_side.rows[o++];
        const KeyedRow& new_keyed = new_side.rows[n++];
        if (old_keyed.fingerprint == new_keyed.fingerprint) continue;
        ReadById(old_row, old_keyed.rowid, &old_values);
        ReadById(new_row, new_keyed.rowid, &new_values);
        RowChange change{new_values[0].text, new_values[1].text, {}};
        for (size_t c = 1; c < columns.size(); ++c) {
          if (!(old_values[c] == new_values[c])) {
            change.columns.push_back({columns[c], old_values[c], new_values[c]});
          }
        }
        if (!change.columns.empty()) changed.push_back({new_values[0], std::move(change)});
      }
    }
    diff.added = InCodeOrder(std::move(added));
    diff.removed = InCodeOrder(std::move(removed));
    diff.changed = InCodeOrder(std::move(changed));
    const int64_t done = scanned.load();
    Done(done);
    Finished(index, done);
    return diff;
  }

  // One side's rows of a keyed table, sorted by code hash, then code.
  struct KeyedRow {
    uint64_t key_hash;
    uint64_t fingerprint;
    int64_t rowid;
    size_t key_offset;  // in KeyedSide::keys
    size_t key_size;
  };
  struct KeyedSide {
    std::vector<KeyedRow> rows;
    std::string keys;  // every row's code, one after the other
    int64_t without_code = 0;

    std::string_view Key(const KeyedRow& row) const {
      return std::string_view(keys).substr(row.key_offset, row.key_size);
    }
  };

  static int CompareKeyed(const KeyedSide& a_side, const KeyedRow& a, const KeyedSide& b_side,
                          const KeyedRow& b) {
    if (a.key_hash != b.key_hash) return a.key_hash < b.key_hash ? -1 : 1;
    const int order = a_side.Key(a).compare(b_side.Key(b));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }

  // Reads `scan` ("select rowid, * ...") of `catalogue`, a table of
  // `expected_rows` rows, into a sorted side.
  // Counts the rows read in `scanned`, for the progress of both sides; throws
  // CancelledError when cancelled or when `stop` is set. May run on a thread
  // of its own: it touches nothing but `catalogue` and the counters.
  KeyedSide ReadKeyedSide(Catalogue& catalogue, const std::string& scan, int64_t expected_rows,
                          std::atomic<int64_t>* scanned, const std::atomic<bool>* stop) const {
    KeyedSide side;
    side.rows.reserve(static_cast<size_t>(std::max<int64_t>(expected_rows, 0)));
    std::string key;
    std::string fingerprint_buffer;
    int64_t unreported = 0;
    SqliteStatement rows = catalogue.database().Prepare(scan);
    while (rows.Step()) {
      if (++unreported == kRowsBetweenReports) {
        if (stop->load()) throw CancelledError();
        ThrowIfCancelled();
        Done(scanned->fetch_add(unreported) + unreported);
        unreported = 0;
      }
      if (!KeyOf(rows, &key)) {
        ++side.without_code;
        continue;
      }
      side.rows.push_back({std::hash<std::string_view>{}(key),
                           Fingerprint(rows, &fingerprint_buffer), rows.ColumnInt64(0),
                           side.keys.size(), key.size()});
      side.keys += key;
    }
    scanned->fetch_add(unreported);
    std::sort(side.rows.begin(), side.rows.end(), [&side](const KeyedRow& a, const KeyedRow& b) {
      return CompareKeyed(side, a, side, b) < 0;
    });
    return side;
  }

  // The code of a scanned row (column 1, after the rowid) as a map key that
  // keeps SQLite's type apart ("12" the text and 12 the number); false for NULL.
  static bool KeyOf(const SqliteStatement& row, std::string* key) {
    const int type = row.ColumnType(1);
    if (type == SQLITE_NULL) return false;
    key->assign(1, static_cast<char>('0' + type));
    key->append(row.ColumnText(1));
    return true;
  }

  // A fingerprint of the columns after the code, from their stored values
  // (type, then the number's bytes or the text's length and bytes), equal for
  // equal rows. Numbers are not turned into text on the way.
  static uint64_t Fingerprint(const SqliteStatement& row, std::string* buffer) {
    buffer->clear();
    auto append = [buffer](const auto& raw) {
      buffer->append(reinterpret_cast<const char*>(&raw), sizeof raw);
    };
    for (int c = 2; c < row.ColumnCount(); ++c) {
      const int type = row.ColumnType(c);
      *buffer += static_cast<char>(type);
      if (type == SQLITE_INTEGER) {
        append(row.ColumnInt64(c));
      } else if (type == SQLITE_FLOAT) {
        append(row.ColumnDouble(c));
      } else if (type != SQLITE_NULL) {
        const std::string_view text = row.ColumnText(c);
        append(text.size());
        *buffer += text;
      }
    }
    return std::hash<std::string>{}(*buffer);
  }

  static void ReadById(SqliteStatement& statement, int64_t rowid, std::vector<StoredValue>* row) {
    statement.BindInt64(1, rowid);
    if (statement.Step()) ReadRow(statement, row);
    while (statement.Step()) {
    }
  }

  static std::vector<RowChange> InCodeOrder(std::vector<std::pair<StoredValue, RowChange>> rows) {
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return CompareStored(a.first, b.first) < 0; });
    std::vector<RowChange> ordered;
    ordered.reserve(rows.size());
    for (auto& row : rows) ordered.push_back(std::move(row.second));
    return ordered;
  }

  // A table whose code may repeat (the singers): both sides are read in the
  // order of the code and merged; rows sharing a code pair off in storage order.
  TableDiff DiffByMerge(int index) {
    const std::string& table = tables_[index];
    const std::vector<std::string>& columns = columns_[index];
    TableDiff diff = EmptyDiff(index);
    const std::string& key = diff.key_column;
    const std::string without_code = "select count(*) from " + table + " where " + key + " is null";
    diff.old_without_code = old_.Count(without_code);
    diff.new_without_code = new_.Count(without_code);
    const std::string count = "select count(*) from " + table;
    Enter(index, old_.Count(count) + new_.Count(count));

    const std::string sql =
        "select * from " + table + " where " + key + " is not null order by " + key + ", rowid";
    SqliteStatement old_rows = old_.database().Prepare(sql);
    SqliteStatement new_rows = new_.database().Prepare(sql);
    std::vector<StoredValue> old_row;
    std::vector<StoredValue> new_row;
    bool has_old = old_rows.Step();
    bool has_new = new_rows.Step();
    if (has_old) ReadRow(old_rows, &old_row);
    if (has_new) ReadRow(new_rows, &new_row);
    int64_t done = 0;
    while (has_old || has_new) {
      ThrowIfCancelled();
      const int order = !has_old ? 1 : !has_new ? -1 : CompareStored(old_row[0], new_row[0]);
      if (order < 0) {
        diff.removed.push_back({old_row[0].text, old_row[1].text, {}});
      } else if (order > 0) {
        diff.added.push_back({new_row[0].text, new_row[1].text, {}});
      } else {
        RowChange change{new_row[0].text, new_row[1].text, {}};
        for (size_t c = 1; c < new_row.size(); ++c) {
          if (!(old_row[c] == new_row[c]))
            change.columns.push_back({columns[c], old_row[c], new_row[c]});
        }
        if (!change.columns.empty()) diff.changed.push_back(std::move(change));
      }
      if (order <= 0) {
        has_old = old_rows.Step();
        if (has_old) ReadRow(old_rows, &old_row);
        ++done;
      }
      if (order >= 0) {
        has_new = new_rows.Step();
        if (has_new) ReadRow(new_rows, &new_row);
        ++done;
      }
      if ((done & 0xfff) < 2) Done(done);
    }
    Done(done);
    Finished(index, done);
    return diff;
  }

  std::vector<HotListMove> HotList(Catalogue& catalogue) {
    const PlanEntry& hot = PlanEntryFor(PlanTable::kHotSongs);
    SqliteStatement rows = catalogue.database().Prepare(
        "select " + std::string(hot.ColumnOf(ColumnRole::kCode)->target) + ", " +
        std::string(hot.ColumnOf(ColumnRole::kName)->target) + " from " + HotTable() +
        " order by rowid limit " + std::to_string(kHotListLength));
    std::vector<HotListMove> list;
    while (rows.Step()) {
      list.push_back({std::string(rows.ColumnText(0)), std::string(rows.ColumnText(1)),
                      static_cast<int>(list.size()) + 1});
    }
    return list;
  }

  void DiffHotList(int index, CatalogueDiff* diff) {
    Enter(index, 2 * kHotListLength);
    const std::vector<HotListMove> old_list = HotList(old_);
    const std::vector<HotListMove> new_list = HotList(new_);
    std::set<std::string> old_codes;
    std::set<std::string> new_codes;
    for (const HotListMove& song : old_list) old_codes.insert(song.code);
    for (const HotListMove& song : new_list) new_codes.insert(song.code);
    for (const HotListMove& song : new_list) {
      if (!song.code.empty() && old_codes.count(song.code) == 0) diff->entered.push_back(song);
    }
    for (const HotListMove& song : old_list) {
      if (!song.code.empty() && new_codes.count(song.code) == 0) diff->left.push_back(song);
    }
    const int64_t rows = static_cast<int64_t>(old_list.size() + new_list.size());
    Done(rows);
    Finished(index, rows);
  }

  std::vector<std::string> tables_;
  std::vector<std::vector<std::string>> columns_;
  Catalogue old_;
  Catalogue new_;
  ConversionProgress* counters_;
  const std::atomic<bool>* cancel_;
};

}  // namespace

void SetNewSongFlagApart(CatalogueDiff* diff) {
  for (TableDiff& table : diff->tables) {
    std::vector<RowChange> kept;
    for (RowChange& row : table.changed) {
      const auto flag = std::find_if(row.columns.begin(), row.columns.end(), [](const auto& c) {
        return EqualsIgnoringAsciiCase(c.column, kNewSongFlagColumn);
      });
      if (flag != row.columns.end()) {
        table.flag_changed.push_back({row.code, row.name, {*flag}});
        row.columns.erase(flag);
      }
      if (!row.columns.empty()) kept.push_back(std::move(row));
    }
    table.changed = std::move(kept);
  }
}

bool CatalogueDiff::Equal() const {
  for (const TableDiff& table : tables) {
    if (!table.Equal()) return false;
  }
  return entered.empty() && left.empty();
}

std::vector<std::string> ComparedTables() {
  std::vector<std::string> tables = KeyedTables();
  tables.push_back(HotTable());
  return tables;
}

CatalogueDiff DiffCatalogues(const std::string& old_path, const std::string& new_path,
                             ConversionProgress* counters, const std::atomic<bool>* cancel) {
  return Differ(old_path, new_path, counters, cancel).Run();
}

}  // namespace ktvcat

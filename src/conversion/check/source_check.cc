/*
 * Checks a source catalogue by reading it as the conversion's copy plan would, recording what it
 * finds instead of stopping at the first failure. The plan is folded into one read per table; each
 * read first checks the table's columns and then scans its rows. Lookup tables leave their codes
 * in codes_, and the song scan compares its references with them, so the lookups must be read
 * first. Problems collect by kind in by_kind_, and the report is put together at the end. A
 * cancellation or a source changed during the run ends the check with an exception.
 */
#include "conversion/check/source_check.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "conversion/access/access_database.h"
#include "conversion/base/ascii.h"
#include "conversion/base/error.h"
#include "conversion/job/copy_plan.h"
#include "conversion/job/target_key.h"
#include "conversion/query/cursor.h"
#include "conversion/query/order_key.h"
#include "conversion/query/select_statement.h"
#include "conversion/query/source_database.h"
#include "conversion/query/value_class.h"

namespace ktvcat {
namespace {

// One source table as the copy plan reads it: the entries that read the
// same table (the song tables) are one read.
struct PlannedRead {
  // Points into the copy plan, whose entries must outlive this read.
  const PlanEntry* entry;  // the first entry that reads the table
  std::string table;
  std::string target_table;
  // Plan columns with no source are left out.
  std::vector<std::string> columns;  // selected; column k fills target column k
  std::string filter;                // after " where "; may be empty
  std::vector<std::string> filter_columns;
  std::vector<std::string> order_columns;  // of every order the plan reads the table in
  std::vector<std::string> by_name;        // read by name besides
  std::string input_date;                  // the column read as a date; may be empty
};

// The first entry for a table supplies its columns, filter and input date; later entries for the
// same table add only the columns they order by.
std::vector<PlannedRead> PlannedReads() {
  std::vector<PlannedRead> reads;
  for (const PlanEntry& entry : CopyPlan()) {
    auto same = std::find_if(reads.begin(), reads.end(), [&](const PlannedRead& read) {
      return EqualsIgnoringAsciiCase(read.table, entry.source_table);
    });
    if (same == reads.end()) {
      PlannedRead& read = reads.emplace_back();
      read.entry = &entry;
      read.table = entry.source_table;
      read.target_table = entry.target_table;
      for (const PlanColumn& column : entry.columns) {
        if (!column.source.empty()) read.columns.emplace_back(column.source);
      }
      read.filter = entry.filter;
      for (std::string_view column : entry.filter_columns) read.filter_columns.emplace_back(column);
      for (std::string_view column : entry.progress_columns) read.by_name.emplace_back(column);
      if (const PlanColumn* date = entry.ColumnOf(ColumnRole::kInputDate)) {
        read.input_date = date->source;
        read.by_name.push_back(read.input_date);
      }
      // emplace_back may move the vector's storage, so the iterator is taken again before it is
      // used below.
      same = reads.end() - 1;
    }
    for (const PlanOrder& order : entry.order) same->order_columns.emplace_back(order.column);
  }
  return reads;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A row of a lookup table: its position in storage order, key and name.
struct LookupRow {
  int64_t position;
  std::string key;   // as the target stores it (TargetKeys)
  std::string code;  // as rendered
  std::string name;
};

// The codes a lookup table offers: all its rows, and the rows the plan copies.
struct LookupCodes {
  // Tells a table without codes from one whose codes are unknown. While it is false the song scan
  // skips this lookup, rather than report every reference to it.
  bool read = false;  // false when the table could not be read
  std::unordered_set<std::string> all;
  std::unordered_set<std::string> copied;
};

// One run over one source. It refers to the caller's options and its Report moves the problems
// out, so an object serves for a single Run within the life of those options.
class Checker {
 public:
  explicit Checker(const CheckOptions& options)
      : options_(options), source_(options.source_path), reads_(PlannedReads()) {}

  CheckReport Run() {
    try {
      // Asked for here, ahead of the tables, so that a failure becomes the report's only problem;
      // no table could be checked after it.
      source_.database();
    } catch (const ConversionError& error) {
      Add(ProblemKind::kUnreadableSource, "", 0, "", "", MessageWithoutStatement(error));
      return Report();
    }
    // Follows the order of the plan. A song table read before its lookups would find their codes
    // unread and report no unknown singer, language or song type.
    for (int i = 0; i < static_cast<int>(reads_.size()); ++i) {
      if (reads_[i].entry->kind == TableKind::kSong) {
        CheckSongs(i, reads_[i]);
      } else {
        codes_[static_cast<int>(reads_[i].entry->table)] = CheckLookup(i, reads_[i]);
      }
    }
    // Counts that the reads found stale: the conversion reads on.
    for (const StaleTableCount& stale : source_.database().StaleRowCounts()) {
      Add(ProblemKind::kStaleRowCount, stale.table, 0, "", std::to_string(stale.recorded),
          "its definition records " + std::to_string(stale.recorded) + " rows, but a full read " +
              "finds " + std::to_string(stale.found) +
              ", which its pages and indexes confirm; Access's Compact and Repair updates the "
              "count");
    }
    // A source saved over meanwhile gives a report of neither version; the
    // run fails as a conversion would, in the same words.
    source_.CheckUnchanged();
    return Report();
  }

 private:
  // What CheckShape found of a table.
  struct Shape {
    std::vector<std::string> present;  // the selected columns that exist, in plan order
    int64_t rows = 0;
    // False leads FilteredSelect to give up without a second report, since CheckShape has already
    // named the missing column.
    bool filter_usable = true;  // the filter's columns exist (types are checked by Select)
    bool dates_usable = true;   // s_inputdate exists and can be read as a date-time
  };

  // Problems are filed by kind as they are found, so callers need not care about the order of the
  // report.
  void Add(ProblemKind kind, std::string_view table, int64_t row, std::string_view column,
           std::string_view value, std::string detail) {
    by_kind_[static_cast<int>(kind)].push_back({kind, std::string(table), row, std::string(column),
                                                std::string(value), std::move(detail)});
  }

  CheckReport Report() {
    CheckReport report;
    // Walking the kinds in enum order gives the grouping that CheckReport promises; within a kind
    // the problems stay in the order in which they were found.
    for (auto& problems : by_kind_) {
      for (Problem& problem : problems) report.problems.push_back(std::move(problem));
    }
    return report;
  }

  // Compares the table's columns with every use the plan makes of them. Only a table that cannot
  // be opened gives nullopt; missing or unusable columns are reported and the shape says what can
  // still be checked.
  std::optional<Shape> CheckShape(const PlannedRead& read) {
    std::unique_ptr<AccessTable> table;
    try {
      table = source_.database().OpenTable(read.table);
    } catch (const ConversionError& error) {
      Add(ProblemKind::kMissingTable, read.table, 0, "", "", MessageWithoutStatement(error));
      return std::nullopt;
    }
    const std::vector<ColumnInfo>& columns = table->columns();
    auto find = [&](std::string_view name) -> const ColumnInfo* {
      for (const ColumnInfo& column : columns) {
        if (EqualsIgnoringAsciiCase(column.name, name)) return &column;
      }
      return nullptr;
    };
    std::set<std::string> reported;  // missing columns, lower case
    auto require = [&](const std::string& name, const char* use) -> const ColumnInfo* {
      const ColumnInfo* column = find(name);
      std::string lower = name;
      for (char& c : lower) c = AsciiToLower(c);
      // A column with several uses is reported once, under the first: one that is both copied and
      // ordered by appears only as "copies it".
      if (column == nullptr && reported.insert(lower).second) {
        Add(ProblemKind::kMissingColumn, table->name(), 0, name, "",
            std::string("the conversion ") + use);
      }
      return column;
    };

    Shape shape;
    shape.rows = table->row_count();
    for (const std::string& name : read.columns) {
      // Keeps the plan's spelling, not the table's; CheckLookup later searches this list by exact
      // comparison with plan names.
      if (require(name, "copies it") != nullptr) shape.present.push_back(name);
    }
    for (const std::string& name : read.filter_columns) {
      if (require(name, ("keeps the rows where " + read.filter).c_str()) == nullptr) {
        shape.filter_usable = false;
      }
    }
    for (const std::string& name : read.order_columns) {
      const ColumnInfo* column = require(name, "orders the rows by it");
      if (column != nullptr && !IsSortable(column->type)) {
        Add(ProblemKind::kUnusableColumnType, table->name(), 0, column->name,
            ColumnTypeName(column->type),
            "the conversion orders the rows by it: Can't sort on Memo or OLE Object.");
      }
    }
    for (const std::string& name : read.by_name) {
      const ColumnInfo* column = require(name, "reads it by name");
      // by_name also holds progress columns, which need only exist; the type matters for the input
      // date alone. If that column is missing, `require` has reported it and dates_usable just
      // turns false.
      if (!read.input_date.empty() && EqualsIgnoringAsciiCase(name, read.input_date)) {
        shape.dates_usable = column != nullptr && ClassOf(column->type) != ValueClass::kOther;
        if (column != nullptr && !shape.dates_usable) {
          Add(ProblemKind::kUnusableColumnType, table->name(), 0, column->name,
              ColumnTypeName(column->type),
              "the conversion reads it as a date-time, which a column of this type cannot give");
        }
      }
    }
    return shape;
  }

  // "select <present> from <table>" and, when `filter` is not empty, " where <filter>".
  static std::string SelectText(const PlannedRead& read, const Shape& shape,
                                std::string_view filter) {
    // Selecting only the columns that exist lets the others still be checked when one is missing.
    std::string sql = "select ";
    for (size_t i = 0; i < shape.present.size(); ++i) {
      if (i > 0) sql += ',';
      sql += shape.present[i];
    }
    sql += " from " + read.table;
    if (!filter.empty()) sql += " where " + std::string(filter);
    return sql;
  }

  // Runs the plan's filter alone. Null when the filter cannot run, which is
  // reported: the conversion's select fails the same way.
  std::unique_ptr<Cursor> FilteredSelect(const PlannedRead& read, const Shape& shape) {
    if (!shape.filter_usable) return nullptr;
    try {
      return source_.ExecuteWithRows(SelectText(read, shape, read.filter));
    } catch (const ConversionError& error) {
      // The failure cannot be pinned to one column here, so all columns of the filter are named,
      // joined by commas.
      std::string columns;
      for (const std::string& column : read.filter_columns) {
        columns += (columns.empty() ? "" : ",") + column;
      }
      Add(ProblemKind::kUnusableColumnType, read.table, 0, columns, "",
          "the conversion keeps the rows where " + read.filter + ": " +
              MessageWithoutStatement(error));
      return nullptr;
    }
  }

  // Calls `visit` for each row of `cursor`, publishing progress as entry
  // `index`. A row that cannot be read ends the scan with one problem.
  void Scan(int index, const std::string& table, int64_t expected, Cursor& cursor,
            const std::function<void(int64_t position)>& visit) {
    ConversionProgress* counters = options_.counters;
    if (counters != nullptr) counters->Enter(index, expected);
    int64_t rows = 0;
    try {
      while (cursor.Next()) {
        // Looked at once per row, so a cancellation takes effect at the next row that the cursor
        // delivers. A relaxed load is enough, since no other data is read on the strength of this
        // flag.
        if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed)) {
          throw CancelledError();
        }
        // Progress follows the storage position, not the number of rows visited. With a filter
        // that passes rows 3 and 9 of 10, it goes to 3 and then 9, in step with `expected`, which
        // counts the whole table.
        rows = cursor.StoragePosition();
        if (counters != nullptr) counters->Done(rows);
        visit(rows);
      }
    } catch (const CancelledError&) {
      // Passed on so that a cancellation ends the whole check and is not recorded as a problem of
      // the table.
      throw;
    } catch (const ConversionError& error) {
      // The cursor failed before giving a position, so the problem is placed one after the last
      // row reached: after row 41 it is reported at row 42.
      Add(ProblemKind::kUnreadableValue, table, rows + 1, "", "",
          std::string(MessageWithoutStatement(error)) + " (the rest of the table was not checked)");
    }
  }

  // Called on each normal way out of a table's check, early returns included, so that progress
  // does not stay on a table that could not be read.
  void Finished(int index, int64_t rows) {
    if (options_.counters != nullptr) options_.counters->Finish(index, rows);
  }

  // Renders every column of the current row, reporting the ones that fail.
  void ReadAll(Cursor& cursor, const std::string& table, int64_t position) {
    // Each column has its own try, so one bad value hides neither the other columns of the row nor
    // the rows after it.
    for (int k = 0; k < cursor.ColumnCount(); ++k) {
      try {
        cursor.ColumnText(k);
      } catch (const ConversionError& error) {
        Add(ProblemKind::kUnreadableValue, table, position, cursor.ColumnName(k), "",
            MessageWithoutStatement(error));
      }
    }
  }

  static std::string_view TextOr(Cursor& cursor, int index) {
    // A negative index stands for a column that the table lacks; callers get empty text and need
    // no test of their own before asking.
    if (index < 0) return {};
    try {
      return cursor.ColumnText(index);
    } catch (const ConversionError&) {
      return {};  // reported by ReadAll
    }
  }

  // Reports the groups of rows that share a non-empty key, ordered by their
  // first row, as `kind`.
  template <typename Row>
  void ReportShared(ProblemKind kind, const std::string& table, const std::string& column,
                    const std::string& name_column, const std::vector<Row>& rows) {
    // The keys are views into `rows` and the groups hold pointers to its elements, so `rows` must
    // stay unchanged while this runs.
    std::unordered_map<std::string_view, std::vector<const Row*>> groups;
    std::vector<std::string_view> order;
    for (const Row& row : rows) {
      if (row.key.empty()) continue;
      auto& group = groups[row.key];
      // The map has no order of its own, so first appearances are noted here. Keys A, B, A, B, C
      // report both rows of A, then both of B, and nothing for C.
      if (group.empty()) order.push_back(row.key);
      group.push_back(&row);
    }
    for (std::string_view key : order) {
      const auto& group = groups[key];
      if (group.size() < 2) continue;
      for (const Row* row : group) {
        // Rows are grouped by the key as the target stores it but shown with the code as rendered,
        // so one group can show codes that are written differently.
        Add(kind, table, row->position, column, row->code,
            name_column + " " + Quoted(row->name) + ", " + std::to_string(group.size()) +
                " rows share the code");
      }
    }
  }

  // Reads a lookup table in full, then finds which rows the plan's filter keeps. Both sets are
  // returned, because a song's reference to a row that is filtered out is a different problem from
  // a reference to no row at all.
  LookupCodes CheckLookup(int index, const PlannedRead& read) {
    LookupCodes codes;
    std::optional<Shape> shape = CheckShape(read);
    if (!shape) {
      Finished(index, 0);
      return codes;
    }
    // The plan must give each lookup table a code and a name column; neither result is tested for
    // null.
    const std::string key_name(read.entry->ColumnOf(ColumnRole::kCode)->source);
    const std::string name_name(read.entry->ColumnOf(ColumnRole::kName)->source);
    auto present = [&](const std::string& name) {
      return std::find(shape->present.begin(), shape->present.end(), name) != shape->present.end();
    };
    const bool has_key = present(key_name);
    const bool has_name = has_key && present(name_name);
    std::vector<LookupRow> rows;
    // The 0 for a missing key column is a filler: Key and IsUnique are called only when has_key is
    // true.
    TargetKeys::ColumnId key_column = has_key ? keys_.Column(read.target_table, key_name) : 0;
    std::unique_ptr<Cursor> cursor;
    try {
      // Runs without the filter, so that rows the plan would leave out are known too.
      cursor = source_.ExecuteWithRows(SelectText(read, *shape, ""));
    } catch (const ConversionError& error) {
      Add(ProblemKind::kUnreadableValue, read.table, 0, "", "", MessageWithoutStatement(error));
      Finished(index, 0);
      return codes;
    }
    const int key_index = has_key ? FindColumn(*cursor, key_name) : -1;
    const int name_index = has_name ? FindColumn(*cursor, name_name) : -1;
    Scan(index, read.table, shape->rows, *cursor, [&](int64_t position) {
      ReadAll(*cursor, read.table, position);
      const std::string_view code = TextOr(*cursor, key_index);
      rows.push_back({position, has_key ? keys_.Key(key_column, code) : std::string(),
                      std::string(code), std::string(TextOr(*cursor, name_index))});
    });
    // Without the key column the rows say nothing about codes, so the songs are not compared with
    // this table.
    codes.read = has_key;
    for (const LookupRow& row : rows) codes.all.insert(row.key);

    // The rows the plan copies: those that pass the filter.
    std::vector<LookupRow> copied;
    if (read.filter.empty()) {
      copied = rows;
    } else if (std::unique_ptr<Cursor> filtered = FilteredSelect(read, *shape)) {
      // The filter runs as a second select, and its rows are matched to the first by storage
      // position. If it passes rows 1 and 3 of three, `all` holds three codes and `copied` two,
      // given distinct keys, and a singer code found only in row 2 counts as hidden.
      std::unordered_set<int64_t> passing;
      Scan(index, read.table, shape->rows, *filtered,
           [&](int64_t position) { passing.insert(position); });
      for (const LookupRow& row : rows) {
        if (passing.count(row.position) != 0) copied.push_back(row);
      }
    } else {
      // Taking every row as copied also keeps each song from being reported for a hidden singer
      // merely because the filter could not run.
      copied = rows;  // the conversion fails on the filter anyway
    }
    for (const LookupRow& row : copied) codes.copied.insert(row.key);
    if (has_key) {
      // A repeated code is an error only where the target column is unique; elsewhere it converts
      // and is a warning. Only copied rows are compared, since a row left out by the filter cannot
      // clash in the target.
      const ProblemKind kind = keys_.IsUnique(key_column) ? ProblemKind::kDuplicateCode
                                                          : ProblemKind::kDuplicateLookupCode;
      ReportShared(kind, read.table, key_name, has_name ? name_name : "", copied);
    }
    Finished(index, static_cast<int64_t>(rows.size()));
    return codes;
  }

  // Checks the rows that the plan's filter keeps, in one scan: each row's values, empty fields,
  // references and input date. Codes are gathered on the way, since duplicates can be told only
  // once all rows have been seen.
  void CheckSongs(int index, const PlannedRead& read) {
    std::optional<Shape> shape = CheckShape(read);
    if (!shape) {
      Finished(index, 0);
      return;
    }
    std::unique_ptr<Cursor> cursor = FilteredSelect(read, *shape);
    if (!cursor) {
      Finished(index, 0);
      return;
    }
    const std::string& table = read.table;
    const std::string& target = read.target_table;
    // Gives -1 for a role the plan does not fill. The checks below test for a negative index, so
    // an absent column drops only its own checks.
    auto find = [&](ColumnRole role) {
      const PlanColumn* column = read.entry->ColumnOf(role);
      return column != nullptr ? FindColumn(*cursor, column->source) : -1;
    };
    const int code = find(ColumnRole::kCode);
    const int name = find(ColumnRole::kName);
    std::vector<int> singer;
    // Several columns of the plan can have the singer role, which ColumnOf with its single result
    // cannot express, so they are gathered here.
    for (const PlanColumn& column : read.entry->columns) {
      if (column.role == ColumnRole::kSinger) singer.push_back(FindColumn(*cursor, column.source));
    }
    const int language = find(ColumnRole::kLanguage);
    const int song_type = find(ColumnRole::kSongType);
    const int date = find(ColumnRole::kInputDate);
    auto column_of = [&](int index) {
      // A key depends on the target column that the value goes into, so each reference column gets
      // its own id. The 0 for an absent column is not used, as the index is tested first.
      return index >= 0 ? keys_.Column(target, cursor->ColumnName(index)) : 0;
    };
    const TargetKeys::ColumnId code_key = column_of(code);
    std::vector<TargetKeys::ColumnId> singer_key;
    for (int s : singer) singer_key.push_back(column_of(s));
    const TargetKeys::ColumnId language_key = column_of(language);
    const TargetKeys::ColumnId song_type_key = column_of(song_type);
    // If the lookup was not read, this is a default entry with `read` false, and the checks
    // against it are skipped.
    const LookupCodes& singers = codes_[static_cast<int>(PlanTable::kSingers)];
    const LookupCodes& languages = codes_[static_cast<int>(PlanTable::kLanguages)];
    const LookupCodes& song_types = codes_[static_cast<int>(PlanTable::kSongTypes)];

    struct SongRow {
      int64_t position;
      std::string key;
      std::string code;
      std::string name;
    };
    std::vector<SongRow> songs;
    int64_t used = 0;
    Scan(index, table, shape->rows, *cursor, [&](int64_t position) {
      ++used;
      ReadAll(*cursor, table, position);
      const std::string_view code_text = TextOr(*cursor, code);
      const std::string_view name_text = TextOr(*cursor, name);
      if (code >= 0 && code_text.empty()) {
        // If there is no name column, the code column's name serves as the label of the detail,
        // with an empty name after it.
        Add(ProblemKind::kEmptySongCode, table, position, cursor->ColumnName(code), "",
            std::string(cursor->ColumnName(name >= 0 ? name : code)) + " " + Quoted(name_text));
      } else if (code >= 0) {
        // Only songs with a code are gathered, so songs without one are not reported as duplicates
        // of each other.
        songs.push_back({position, keys_.Key(code_key, code_text), std::string(code_text),
                         std::string(name_text)});
      }
      if (name >= 0 && name_text.empty()) {
        Add(ProblemKind::kEmptySongName, table, position, cursor->ColumnName(name), "",
            "code " + Quoted(code_text));
      }
      const std::string song = "song " + Quoted(code_text);
      for (size_t s = 0; s < singer.size(); ++s) {
        const std::string_view text = TextOr(*cursor, singer[s]);
        // An empty singer field is not a reference and is passed over, as is every singer when
        // their table could not be read.
        if (singer[s] < 0 || text.empty() || !singers.read) continue;
        const std::string key = keys_.Key(singer_key[s], text);
        // A code in no row at all is unknown; one that some row has, though no copied row does, is
        // hidden. A code shared by a copied and a hidden row gives no problem.
        if (singers.all.count(key) == 0) {
          Add(ProblemKind::kUnknownSinger, table, position, cursor->ColumnName(singer[s]), text,
              song);
        } else if (singers.copied.count(key) == 0) {
          Add(ProblemKind::kHiddenSinger, table, position, cursor->ColumnName(singer[s]), text,
              song);
        }
      }
      CheckReference(ProblemKind::kUnknownLanguage, languages, *cursor, language, language_key,
                     table, position, song);
      CheckReference(ProblemKind::kUnknownSongType, song_types, *cursor, song_type, song_type_key,
                     table, position, song);
      if (date >= 0 && shape->dates_usable) {
        try {
          const double input_date = cursor->ColumnDateTimeByName(read.input_date);
          // Compares OLE dates as numbers. With `now` at 45000.5, a date of 45001 is reported and
          // 45000.25 is not; a date equal to `now` passes, and 0 is never reported.
          if (input_date != 0 && input_date > options_.now) {
            Add(ProblemKind::kFutureInputDate, table, position, cursor->ColumnName(date),
                TextOr(*cursor, date), song);
          }
        } catch (const ConversionError& error) {
          // Caught for the single row, so that a value that cannot be read as a date does not end
          // the scan.
          Add(ProblemKind::kUnreadableValue, table, position, cursor->ColumnName(date),
              TextOr(*cursor, date), MessageWithoutStatement(error));
        }
      }
    });
    if (code >= 0) {
      ReportShared(ProblemKind::kDuplicateCode, table, cursor->ColumnName(code),
                   name >= 0 ? cursor->ColumnName(name) : "", songs);
    }
    Finished(index, used);
  }

  // Reports a non-empty value that has no match among the copied codes of a lookup table. The
  // value is turned into a key for its own target column first, so both sides are compared as the
  // target stores them.
  void CheckReference(ProblemKind kind, const LookupCodes& codes, Cursor& cursor, int index,
                      TargetKeys::ColumnId key_column, const std::string& table, int64_t position,
                      const std::string& detail) {
    if (index < 0 || !codes.read) return;
    const std::string_view text = TextOr(cursor, index);
    if (text.empty()) return;
    // The target keeps every row of these tables (they have no filter).
    if (codes.copied.count(keys_.Key(key_column, text)) == 0) {
      Add(kind, table, position, cursor.ColumnName(index), text, detail);
    }
  }

  // A reference, not a copy: the caller's options must outlive the Checker, which holds in
  // CheckSource because the object lives only for that call.
  const CheckOptions& options_;
  SourceDatabase source_;
  std::vector<PlannedRead> reads_;
  TargetKeys keys_;
  LookupCodes codes_[kCopyPlanSize];  // by PlanTable; read before the songs
  // One list for each kind, indexed by the enum's value; Report empties them.
  std::vector<Problem> by_kind_[kProblemKindCount];
};

}  // namespace

// Names each table once, in the order in which the check reads them, without opening a source.
std::vector<std::string> CheckedTables() {
  std::vector<std::string> names;
  for (const PlannedRead& read : PlannedReads()) names.push_back(read.table);
  return names;
}

CheckReport CheckSource(const CheckOptions& options) { return Checker(options).Run(); }

}  // namespace ktvcat
